import { CheckCircle2, Clock, Download, Play, RefreshCw, Server, XCircle, type LucideIcon } from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../controls/Modal";
import { mappedUpdatePercent, updatedModsOf, type AutoUpdateProgress } from "../../services/auto-update-sessions";
import { useProfileAutoUpdate } from "../../services/AutoUpdateProvider";
import type { PageProfile } from "../../services/profile-record";
import { useProfileShutdown } from "../../services/ShutdownProvider";
import { useBackendEvent } from "../../services/use-event";

const STAGES: Record<string, { title: string; icon: LucideIcon; spin?: boolean }> = {
  checking_updates: { title: "Checking for updates...", icon: RefreshCw, spin: true },
  preparing_shutdown: { title: "Preparing server shutdown...", icon: Clock },
  shutting_down: { title: "Shutting down server...", icon: Server },
  updating_game: { title: "Updating game files...", icon: Download },
  updating_cache: { title: "Updating cache...", icon: RefreshCw, spin: true },
  starting_server: { title: "Starting server...", icon: Play },
  completed: { title: "Update completed", icon: RefreshCw },
  failed: { title: "Update failed", icon: XCircle },
};

function stageOf(stage: string) {
  return STAGES[stage] ?? { title: stage, icon: RefreshCw };
}

export function StageIcon({ icon: Icon, spin }: { icon: LucideIcon; spin?: boolean }) {
  return spin ? (
    <span className="spin-box" aria-hidden>
      <Icon size={18} />
    </span>
  ) : (
    <Icon size={18} aria-hidden />
  );
}

export interface AutoUpdateProgressDialogProps {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // The card's status refresh after a completed update.
  onStatusRefresh: () => void;
}

// Follows one server's automatic update. The service forgets the update when it ends, so the
// dialog keeps the last progress it showed: the end is then drawn as its own stage and a success
// closes the dialog.
export const AutoUpdateProgressDialog = memo(function AutoUpdateProgressDialog({
  profile,
  open,
  onOpenChange,
  onStatusRefresh,
}: AutoUpdateProgressDialogProps) {
  const { updating, progress } = useProfileAutoUpdate(profile.uuid);
  const shutdown = useProfileShutdown(profile.uuid);
  const [shown, setShown] = useState<AutoUpdateProgress | null>(null);
  const [endError, setEndError] = useState<string | null>(null);
  const openRef = useRef(open);
  openRef.current = open;

  useEffect(() => {
    if (updating && progress) {
      setShown(progress);
      setEndError(null);
    }
  }, [updating, progress]);

  // A closed dialog starts afresh from the service's progress when opened again.
  useEffect(() => {
    if (!open && !updating) setShown(null);
  }, [open, updating]);

  useBackendEvent("auto_update_completed", (p) => {
    if (p?.profile_uuid !== profile.uuid) return;
    setShown((last) =>
      last
        ? {
            ...last,
            session: { ...last.session, current_stage: p.success ? "completed" : "failed", is_active: false },
            progress_percentage: p.success ? 100 : last.progress_percentage,
          }
        : last,
    );
    if (!p.success) setEndError(p.error || "Unknown error occurred during update");
  });

  // Completion: the card's status is read again and the dialog closes.
  const stage = shown?.session.current_stage;
  useEffect(() => {
    if (updating || stage !== "completed") return;
    if (openRef.current) {
      toast.success("Auto-update completed successfully");
      onStatusRefresh();
      onOpenChange(false);
    }
    setShown(null);
  }, [updating, stage, onStatusRefresh, onOpenChange]);

  const current = updating && progress ? progress : shown;
  if (!current) return null;
  const s = current.session;
  const info = stageOf(s.current_stage);
  const percent = mappedUpdatePercent(current, shutdown.progress?.progress_percentage);
  const rounded = Math.round(percent);
  const mods = updatedModsOf(s);
  const ended = s.current_stage === "failed";
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      className="progress-dialog"
      title={
        <span className="title-with-icon">
          <StageIcon icon={info.icon} spin={info.spin} /> Auto-Update in Progress
        </span>
      }
      description={`Server: ${profile.name} • Session can be resumed if you close this dialog`}
      footer={
        <button type="button" className="button button-ghost" onClick={() => onOpenChange(false)}>
          {ended ? "Close" : "Minimize"}
        </button>
      }
    >
      <section className="progress-card" data-testid="auto-update-dialog">
        <h4 className="progress-card-title">
          {s.current_stage === "completed" ? <CheckCircle2 size={15} className="text-green" aria-hidden /> : null} {info.title}
        </h4>
        <div className="bar" role="progressbar" aria-label="Auto-update progress" aria-valuenow={rounded}>
          <div className="bar-fill bar-blue" style={{ width: `${Math.max(0, Math.min(100, percent))}%` }} />
        </div>
        <div className="progress-line">
          <span className="muted">Progress:</span> <strong>{rounded}%</strong>
        </div>
        <div className="progress-line">
          <span className="muted">Update Type:</span> <span className="badge badge-blue">{s.update_type}</span>
        </div>
        {mods.length > 0 && (
          <div className="progress-line progress-mods">
            <div>
              <span className="muted">Updated Mods:</span>{" "}
              <span className="badge badge-neutral">
                {mods.length} mod{mods.length === 1 ? "" : "s"}
              </span>
            </div>
            <ul className="progress-list">
              {mods.map((m, i) => (
                <li key={`${m.name}-${i}`}>
                  {m.name} <span className="muted">v{m.new_version}</span>
                </li>
              ))}
            </ul>
          </div>
        )}
        {current.current_message && (
          <div className="progress-line">
            <span className="muted">Current Status:</span> {current.current_message}
          </div>
        )}
        {endError && (
          <div className="error-box" role="alert">
            {endError}
          </div>
        )}
        <div className="muted small">
          • Session ID: <span className="mono">{s.tracking_id}</span>
        </div>
        <div className="muted small">• Started: {new Date(s.start_time * 1000).toLocaleString()}</div>
      </section>
    </Modal>
  );
});
