import { ArrowLeft } from "lucide-react";
import { useNavigate } from "react-router";

// The body of a page whose contents are not part of the application yet.
export function NotAvailable({ title }: { title: string }) {
  const navigate = useNavigate();
  return (
    <div className="page" data-testid="page-not-available">
      <div className="page-header">
        <button className="button button-ghost" onClick={() => navigate("/")}>
          <ArrowLeft size={16} /> Back
        </button>
        <h1 className="page-title">{title}</h1>
      </div>
      <p className="muted">This page is not available yet.</p>
    </div>
  );
}
