import { AlertTriangle, CheckCircle2, Clock, Play, Server, Trash2, XCircle, type LucideIcon } from "lucide-react";
import { memo, useEffect, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../controls/Modal";
import { errorText } from "../../shell";
import type { PageProfile } from "../../services/profile-record";
import { useProfileWipe } from "../../services/ServerWipeProvider";
import { wipeOptionLines } from "../../services/wipe-sessions";

type Colour = "blue" | "yellow" | "red" | "green" | "orange";

const STAGES: Record<string, { title: string; colour: Colour; icon: LucideIcon }> = {
  preparing_shutdown: { title: "Preparing server shutdown...", colour: "blue", icon: Clock },
  shutting_down: { title: "Shutting down server...", colour: "yellow", icon: Server },
  deleting: { title: "Deleting server data...", colour: "red", icon: Trash2 },
  restarting: { title: "Restarting server...", colour: "green", icon: Play },
  completed: { title: "Wipe completed", colour: "green", icon: CheckCircle2 },
  failed: { title: "Wipe failed", colour: "red", icon: XCircle },
  staged_awaiting_confirmation: { title: "Ready for wipe - awaiting confirmation", colour: "orange", icon: AlertTriangle },
};

export const WIPE_CLOSE_MS = 3_000;

const NOT_CANCELLABLE = new Set(["completed", "failed", "deleting", "restarting"]);

function localTime(seconds: number | null | undefined): string {
  return seconds ? new Date(seconds * 1000).toLocaleString() : "-";
}

export interface WipeProgressDialogProps {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

// Follows one server's wipe; a staged wipe waits here for the operator to confirm or cancel it.
export const WipeProgressDialog = memo(function WipeProgressDialog({ profile, open, onOpenChange }: WipeProgressDialogProps) {
  const { session, confirmWipe, cancelWipe, clearWipeSession } = useProfileWipe(profile.uuid);
  const [confirming, setConfirming] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const stage = session?.current_stage;
  const finished = stage === "completed" || stage === "failed";

  // A finished wipe stays on screen a moment, then the dialog closes and the session is forgotten.
  useEffect(() => {
    if (!finished) return;
    const timer = setTimeout(() => {
      onOpenChange(false);
      clearWipeSession(profile.uuid);
    }, WIPE_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [finished, onOpenChange, clearWipeSession, profile.uuid]);

  if (!session) return null;
  const info = STAGES[session.current_stage] ?? { title: session.current_stage, colour: "blue" as Colour, icon: Clock };
  const awaiting = session.current_stage === "staged_awaiting_confirmation";
  const options = wipeOptionLines(session.wipe_options);

  // One of the operator's two answers: its toast on success, the back end's text on failure.
  const answer = async (setBusy: (busy: boolean) => void, run: (uuid: string) => Promise<void>, done: string, failed: string) => {
    setBusy(true);
    try {
      await run(profile.uuid);
      toast.success(done);
    } catch (e) {
      toast.error(`${failed}: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };
  const confirm = () => answer(setConfirming, confirmWipe, "Wipe confirmed, proceeding with deletion...", "Failed to confirm wipe");
  const cancel = () => answer(setCancelling, cancelWipe, "Wipe cancelled, restarting server...", "Failed to cancel wipe");

  const Icon = info.icon;
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      className="progress-dialog"
      title={
        <span className={`title-with-icon text-${info.colour}`}>
          <Icon size={18} aria-hidden /> {awaiting ? "Wipe Pending Confirmation" : "Server Wipe"}
        </span>
      }
      description={`Server: ${profile.name} • Session: ${session.id ?? "-"}`}
      footer={
        awaiting ? (
          <>
            <button type="button" className="button button-ghost" disabled={cancelling || confirming} onClick={() => void cancel()}>
              {cancelling ? "Cancelling..." : "Cancel Wipe"}
            </button>
            <button type="button" className="button button-destructive" disabled={cancelling || confirming} onClick={() => void confirm()}>
              {confirming ? "Confirming..." : "Confirm Wipe"}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="button button-ghost" onClick={() => onOpenChange(false)}>
              Minimize
            </button>
            <button
              type="button"
              className="button button-destructive"
              disabled={cancelling || NOT_CANCELLABLE.has(session.current_stage)}
              onClick={() => void cancel()}
            >
              {cancelling ? "Cancelling..." : "Cancel Wipe"}
            </button>
          </>
        )
      }
    >
      <section className={`progress-card progress-card-${info.colour}`} data-testid="wipe-dialog">
        <h4 className={`progress-card-title text-${info.colour}`}>{info.title}</h4>
        {!awaiting && (
          <>
            <div className="progress-line">
              <span className="muted">Progress</span> <strong>{session.progress_percentage}%</strong>
            </div>
            <div className="bar" role="progressbar" aria-label="Wipe progress" aria-valuenow={Math.round(session.progress_percentage)}>
              <div className={`bar-fill bar-${info.colour}`} style={{ width: `${Math.max(0, Math.min(100, session.progress_percentage))}%` }} />
            </div>
          </>
        )}
        <div className="progress-line">
          <span className="muted">Schedule</span> <span className="badge badge-neutral">{session.schedule_name || "-"}</span>
        </div>
        <div className="progress-line progress-mods">
          <span className="muted">Wipe Options:</span>
          {options === null ? (
            <span className="text-red">Unable to parse options</span>
          ) : (
            <ul className="progress-list">
              {options.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          )}
        </div>
        <div className="progress-line">
          <span className="muted">Started:</span> {localTime(session.started_at)}
        </div>
        {session.completed_at ? (
          <div className="progress-line">
            <span className="muted">Completed:</span> {localTime(session.completed_at)}
          </div>
        ) : null}
        {session.current_message && (
          <div className="progress-line">
            <span className="muted">Status:</span> {session.current_message}
          </div>
        )}
      </section>
      {session.current_stage === "failed" && session.error_message && (
        <div className="error-box" role="alert">
          {session.error_message}
        </div>
      )}
      {awaiting && (
        <p className="notice">
          Server has been shut down and is ready for wipe. Please review the options above and confirm to proceed with deletion.
        </p>
      )}
      {session.auto_restart && <p className="notice notice-blue">Server will automatically restart after wipe completion.</p>}
      {session.current_stage === "completed" && (
        <p className="notice notice-green">Wipe completed successfully! Window will close automatically.</p>
      )}
    </Modal>
  );
});
