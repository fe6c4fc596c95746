import { ArrowLeft } from "lucide-react";
import { useNavigate } from "react-router";

// A centred message of the page with the way back to the profiles.
export function PageMessage({ heading, text }: { heading: string; text: string }) {
  const navigate = useNavigate();
  return (
    <div className="configure-message" role="alert" data-testid="configure-message">
      <h1>{heading}</h1>
      <p className="muted">{text}</p>
      <button className="button" onClick={() => void navigate("/")}>
        <ArrowLeft size={16} /> Back to Profiles
      </button>
    </div>
  );
}
