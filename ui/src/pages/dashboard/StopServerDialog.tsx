import { AlertTriangle, Timer } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../controls/Modal";
import { call, errorText } from "../../shell";
import type { PageProfile } from "../../services/profile-record";
import type { ShutdownProgress } from "../../services/shutdown-sessions";
import { useProfileShutdown } from "../../services/ShutdownProvider";
import { useBackendEvent } from "../../services/use-event";
import { remainingClock } from "./card-state";

type Method = "now" | "graceful" | "kill";

const METHODS: { id: Method; title: string; badge: string; text: string; line: string }[] = [
  {
    id: "now",
    title: "Shutdown Now",
    badge: "Safe",
    text: "Saves the world immediately and then terminates the server process. Quick and safe shutdown.",
    line: "Process: SaveWorld → Wait for save → Kill Process",
  },
  {
    id: "graceful",
    title: "Graceful Shutdown",
    badge: "Recommended",
    text: "Starts a countdown timer and warns players. Saves world then terminates process when complete.",
    line: "Configurable timer • Player notifications • SaveWorld + Kill Process",
  },
  {
    id: "kill",
    title: "Kill Process",
    badge: "Emergency",
    text: "Immediately terminates the server process without saving. Use only in emergencies.",
    line: "⚠️ Warning: This may cause data loss and player progress corruption",
  },
];

export const PROGRESS_POLL_MS = 1_000;

export interface StopServerDialogProps {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  activeSessionId?: string;
  // The card's status refresh, after a completed or cancelled shutdown and a failed stop.
  onStatusRefresh: () => void;
}

// Its card draws again on every change of its server; the closed dialog need not.
export const StopServerDialog = memo(function StopServerDialog({
  profile,
  open,
  onOpenChange,
  activeSessionId,
  onStatusRefresh,
}: StopServerDialogProps) {
  const [method, setMethod] = useState<Method | null>(null);
  const [restart, setRestart] = useState(false);
  const [checkUpdates, setCheckUpdates] = useState(false);
  const [reason, setReason] = useState("");
  const [cancelReason, setCancelReason] = useState("");
  const [sessionId, setSessionId] = useState<string | null>(null);
  const [progress, setProgress] = useState<ShutdownProgress | null>(null);
  const sessionRef = useRef<string | null>(null);
  sessionRef.current = sessionId;
  const { refreshSessions } = useProfileShutdown(profile.uuid);

  const forget = useCallback(() => {
    setSessionId(null);
    setProgress(null);
  }, []);

  const completed = useCallback(() => {
    if (sessionRef.current === null) return;
    sessionRef.current = null;
    forget();
    toast.success("Server shutdown completed successfully");
    void refreshSessions();
    onStatusRefresh();
    onOpenChange(false);
  }, [forget, onStatusRefresh, onOpenChange, refreshSessions]);

  // Opening: resume the caller's session, or start from the method view.
  useEffect(() => {
    if (!open) return;
    if (activeSessionId) {
      setSessionId(activeSessionId);
      call("get_shutdown_progress", { sessionId: activeSessionId })
        .then(setProgress)
        .catch((e) => console.error("Failed to load shutdown progress:", e));
    } else if (sessionRef.current === null) {
      setMethod(null);
      setRestart(false);
      setCheckUpdates(false);
      setReason("");
      setCancelReason("");
      setProgress(null);
    }
  }, [open, activeSessionId]);

  useEffect(() => {
    if (!sessionId) return;
    let live = true;
    const timer = setInterval(() => {
      call("get_shutdown_progress", { sessionId })
        .then((p) => {
          if (!live) return;
          if (!p) return forget();
          setProgress(p);
          if (p.session.shutdown_status === "Completed" && !p.session.is_active) completed();
        })
        .catch(() => live && forget());
    }, PROGRESS_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [sessionId, forget, completed]);

  useBackendEvent("shutdown_progress", (p) => {
    if (sessionRef.current && p?.session?.profile_uuid === profile.uuid) setProgress(p);
  });
  useBackendEvent("shutdown_complete", (id) => {
    if (id && id === sessionRef.current) completed();
  });

  const sendStopping = () => {
    if (profile.trackingId)
      call("update_server_status", { trackingId: profile.trackingId, status: "Stopping" }).catch(() => undefined);
  };

  const confirm = async () => {
    const profileUuid = profile.uuid;
    onOpenChange(false);
    if (method === "now") {
      sendStopping();
      toast.info(restart ? "Saving world, shutting down, and restarting server..." : "Saving world and shutting down server...");
      try {
        await call("immediate_shutdown_server", { profileUuid, restartOnComplete: restart, checkForUpdates: checkUpdates });
        toast.success(restart ? "Server shutdown + restart initiated" : "Server shutdown initiated");
      } catch (e) {
        toast.error(`Failed to shutdown server: ${errorText(e)}`);
        onStatusRefresh();
      }
    } else if (method === "graceful") {
      toast.info("Starting graceful shutdown...");
      try {
        const id = await call("start_graceful_shutdown", {
          profileUuid,
          restartOnComplete: restart,
          reason: reason.trim() || null,
          checkForUpdates: checkUpdates,
        });
        setSessionId(String(id));
        toast.success("Graceful shutdown started - countdown initiated");
      } catch (e) {
        toast.error(`Failed to start graceful shutdown: ${errorText(e)}`);
      }
    } else if (method === "kill") {
      sendStopping();
      toast.info(restart ? "Forcefully terminating and restarting server process..." : "Forcefully terminating server process...");
      try {
        await call("kill_server_process", { profileUuid, restartOnComplete: restart, checkForUpdates: checkUpdates });
        toast.success(restart ? "Server kill + restart initiated" : "Server process terminated");
      } catch (e) {
        toast.error(`Failed to kill server process: ${errorText(e)}`);
        onStatusRefresh();
      }
    }
  };

  const cancel = async () => {
    if (!sessionId) return;
    try {
      await call("cancel_graceful_shutdown", { sessionId, reason: cancelReason.trim() || null });
      toast.success("Graceful shutdown cancelled");
      forget();
      void refreshSessions();
      onStatusRefresh();
      onOpenChange(false);
    } catch (e) {
      toast.error(`Failed to cancel shutdown: ${errorText(e)}`);
    }
  };

  if (progress && progress.session.is_active) {
    const s = progress.session;
    const shutting = s.shutdown_status === "Shutting";
    const update = s.is_update_related === true;
    return (
      <Modal
        open={open}
        onOpenChange={onOpenChange}
        hideClose
        className="stop-dialog"
        title={
          <span className="title-with-icon">
            <Timer size={18} aria-hidden /> {update ? "Update Shutdown in Progress" : "Graceful Shutdown in Progress"}
          </span>
        }
        description={`Server: ${profile.name}${update ? " • Part of server update process" : " • Session can be resumed if you close this dialog"}`}
        footer={
          <>
            <button type="button" className="button button-ghost" disabled={shutting} onClick={() => onOpenChange(false)}>
              Close (Keep Running)
            </button>
            <button type="button" className="button button-destructive" disabled={shutting || update} onClick={() => void cancel()}>
              {update ? "Cannot Cancel (Update in Progress)" : "Cancel Shutdown"}
            </button>
          </>
        }
      >
        {update && (
          <p className="notice">This shutdown is part of a server update process. Cancellation is disabled to prevent update corruption.</p>
        )}
        <div className="stop-progress" data-testid="shutdown-progress-view">
          <div className="stop-progress-title">{shutting ? "Shutting Down..." : remainingClock(s.remaining_seconds)}</div>
          <div className="muted">{shutting ? "Server is shutting down - please wait..." : "Time remaining until shutdown"}</div>
          <div className="bar" role="progressbar" aria-label="Shutdown progress" aria-valuenow={Math.round(progress.progress_percentage)}>
            <div className="bar-fill bar-red" style={{ width: `${Math.min(100, progress.progress_percentage)}%` }} />
          </div>
          <div className="stop-progress-line">
            Players Online:{" "}
            <span className={`badge ${progress.players_online > 0 ? "badge-red" : "badge-neutral"}`}>{progress.players_online}</span>
          </div>
          <div className="stop-progress-line">Progress: {Math.round(progress.progress_percentage)}%</div>
          {progress.current_message && (
            <div className="stop-progress-line">
              Last Message Sent: <span className="muted">{progress.current_message}</span>
            </div>
          )}
          <div className="muted">• Messages sent: {s.messages_sent?.length ?? 0}</div>
          <div className="muted">• Player monitoring: {s.players_checked ? "Enabled" : "Disabled"}</div>
          <div className="muted">• Auto-shutdown when empty: {s.players_checked ? "Yes" : "No"}</div>
        </div>
        {!update && !shutting && (
          <label className="field">
            <span>Cancel reason (optional)</span>
            <input
              className="input"
              placeholder="e.g., Postponing maintenance"
              value={cancelReason}
              onChange={(e) => setCancelReason(e.target.value)}
            />
          </label>
        )}
      </Modal>
    );
  }

  const chosen = METHODS.find((m) => m.id === method);
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      className="stop-dialog"
      title={
        <span className="title-with-icon">
          <AlertTriangle size={18} className="text-orange" aria-hidden /> Stop Server: {profile.name}
        </span>
      }
      description="Choose how you want to stop the server. Each method saves the world first, then terminates the process."
      footer={
        <>
          <button type="button" className="button button-ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <button
            type="button"
            className={`button ${method === "kill" ? "button-destructive" : ""}`}
            disabled={!chosen}
            onClick={() => void confirm()}
          >
            {chosen ? chosen.title : "Select a Method"}
          </button>
        </>
      }
    >
      <div className="stop-methods" role="radiogroup" aria-label="Shutdown method">
        {METHODS.map((m) => (
          <button
            key={m.id}
            type="button"
            role="radio"
            aria-checked={method === m.id}
            aria-label={m.title}
            className={`stop-method ${method === m.id ? (m.id === "kill" ? "chosen chosen-red" : "chosen") : ""}`}
            onClick={() => setMethod(m.id)}
          >
            <span className="stop-method-head">
              <strong>{m.title}</strong>
              <span className={`badge ${m.id === "kill" ? "badge-red" : m.id === "graceful" ? "badge-blue" : "badge-green"}`}>{m.badge}</span>
            </span>
            <span className="muted">{m.text}</span>
            <span className={m.id === "kill" ? "text-red" : "muted small"}>{m.line}</span>
          </button>
        ))}
      </div>
      <label className="check-line">
        <input type="checkbox" checked={restart} onChange={(e) => setRestart(e.target.checked)} />
        <span>
          Restart After Shutdown <span className="muted small">Start the server again once shutdown completes</span>
        </span>
      </label>
      <label className="check-line">
        <input type="checkbox" checked={checkUpdates} onChange={(e) => setCheckUpdates(e.target.checked)} />
        <span>
          Check for Game Updates <span className="muted small">Check for and apply game updates after shutdown</span>
        </span>
      </label>
      <label className="field">
        <span>Shutdown reason (optional)</span>
        <input
          className="input"
          placeholder="e.g., Applying system updates"
          disabled={method !== "graceful"}
          value={reason}
          onChange={(e) => setReason(e.target.value)}
        />
      </label>
    </Modal>
  );
});
