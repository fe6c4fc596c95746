import { ArrowLeft } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { tryInvoke } from "../services/try-invoke";
import { call } from "../shell";

// The scheduler's state is read once per visit: the page only reports it.
export function useSchedulerRunning(command: "get_config_scheduler_status" | "get_event_scheduler_service_status"): boolean | null {
  const [running, setRunning] = useState<boolean | null>(null);
  useEffect(() => {
    void tryInvoke("read the scheduler status", () => call(command, {}), null).then((s) => setRunning(s?.is_running === true));
  }, [command]);
  return running;
}

// The head of both scheduler pages: back to the profiles, the title, the scheduler's state, and
// what the page adds at the right.
export function SchedulerHeader({ title, subtitle, running, on, off, children }: { title: string; subtitle: string; running: boolean | null; on: string; off: string; children?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="rcon-header cfg-header">
      <button type="button" className="button button-ghost" onClick={() => navigate("/")}>
        <ArrowLeft size={14} aria-hidden /> Back to Profiles
      </button>
      <div className="cfg-grow">
        <h1 className="page-title">{title}</h1>
        <p className="muted">{subtitle}</p>
      </div>
      <span className="cfg-state" role="status" data-testid="scheduler-state">
        <span className={`status-dot ${running ? "status-online pulse" : ""}`} aria-hidden /> {running ? on : off}
      </span>
      {children}
    </div>
  );
}
