import { useEffect, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { call, errorText, getCurrentWindow, trayAvailable } from "../../shell";
import { readWindowBehaviorSettings } from "../window-behavior";

// Only lets the busy state show before the window goes away.
export const CLOSE_PAUSE_MS = 500;

const LOST_WHILE_CLOSED = [
  "Automated backups will not run.",
  "Backup cleanup will not run.",
  "Auto-update checks and installs will not run.",
  "Automated restart schedules will not trigger.",
  "RCON scheduled commands will not execute.",
  "Discord bot features and alerts will be inactive.",
];

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface CloseConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function CloseConfirmDialog({ open, onOpenChange }: CloseConfirmDialogProps) {
  const [trayOption, setTrayOption] = useState(false);
  const [busy, setBusy] = useState<"quit" | "tray" | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setError(null);
    // Without the settings every option counts as off, so "Send to Tray" stays hidden.
    setTrayOption(false);
    // Offered only with a tray the desktop shows, where the hidden window can be found again.
    Promise.all([readWindowBehaviorSettings(), trayAvailable()])
      .then(([s, tray]) => current && setTrayOption(s?.close_to_tray_option === true && tray))
      .catch((e) => console.error("Failed to read window behaviour settings:", e));
    return () => {
      current = false;
    };
  }, [open]);

  const quit = async () => {
    setBusy("quit");
    setError(null);
    try {
      await pause(CLOSE_PAUSE_MS);
      // The back end closes the window and ends the process; a reply means it did not.
      await call("confirm_app_close");
    } catch (e) {
      console.error("Failed to quit the application:", e);
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const sendToTray = async () => {
    setBusy("tray");
    setError(null);
    try {
      await pause(CLOSE_PAUSE_MS);
      await getCurrentWindow().hide();
      onOpenChange(false);
    } catch (e) {
      console.error("Failed to hide the window:", e);
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => busy === null && onOpenChange(o)}
      title="Close Application"
      description="Do you want to quit the application?"
      hideClose={busy !== null}
      footer={
        <>
          <button className="button button-ghost" disabled={busy !== null} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          {trayOption && (
            <BusyButton
              className="button button-ghost"
              busy={busy === "tray"}
              disabled={busy !== null}
              label="Send to Tray"
              onClick={() => void sendToTray()}
            />
          )}
          <BusyButton
            className="button button-destructive"
            busy={busy === "quit"}
            disabled={busy !== null}
            label="Quit"
            onClick={() => void quit()}
          />
        </>
      }
    >
      <div className="note-amber" data-testid="close-important">
        <p className="note-title">Important</p>
        <p>If you close the Server Manager:</p>
        <ul>
          {LOST_WHILE_CLOSED.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
        <p>Use "Send to Tray" to keep these running in the background.</p>
      </div>
      <ErrorBox error={error} />
    </Modal>
  );
}
