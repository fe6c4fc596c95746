import { Loader2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { BusyButton } from "./ConfirmDialog";
import { Modal } from "./Modal";

// The pieces every settings dialog is made of: its titled cards, notes, the spinner while it
// loads, and, for a server's own settings, the dialog frame with its save.

export function SettingsCard({ title, description, mark, children }: { title: string; description?: string; mark?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section settings-card" aria-label={title}>
      <h3 className="settings-section-title card-title-row">
        <span>{title}</span>
        {mark}
      </h3>
      {description && <p className="switch-description">{description}</p>}
      {children}
    </section>
  );
}

export function Notice({ tone, title, children }: { tone: "amber" | "blue" | "red"; title: string; children: ReactNode }) {
  return (
    <div className={`notice server-notice-${tone}`} role="note">
      <p className="note-title">{title}</p>
      <p>{children}</p>
    </div>
  );
}

export function SettingsLoading({ text }: { text?: string }) {
  return (
    <div className="spin-box" role="status" aria-label={text ? undefined : "Loading"}>
      <Loader2 size={18} className="spin" />
      {text && ` ${text}`}
    </div>
  );
}

export interface SettingsSave {
  write: () => Promise<unknown>;
  // The success toast; then the dialog closes.
  succeeded: () => void;
  // The refusal's toast; the dialog stays open with the operator's values.
  failed: (e: unknown) => void;
  close: () => void;
}

// Saving a server's settings: one write, then the dialog closes.
export function useSettingsSave({ write, succeeded, failed, close }: SettingsSave) {
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await write();
      succeeded();
      close();
    } catch (e) {
      failed(e);
    } finally {
      setSaving(false);
    }
  };
  return { saving, save };
}

export interface ServerSettingsModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  // Until loaded, the dialog shows its spinner and no buttons.
  loaded: boolean;
  saving: boolean;
  // A save or a sync under way: the dialog neither closes nor takes another click.
  busy: boolean;
  onSync: () => void;
  onSave: () => void;
  // Shown beside the dialog (the sync's confirmation).
  beside?: ReactNode;
  children: ReactNode;
}

// The frame of a server's settings dialog: its cards, "Sync to Other Servers", "Cancel" and
// "Save Settings".
export function ServerSettingsModal(p: ServerSettingsModalProps) {
  return (
    <>
      <Modal
        open={p.open}
        onOpenChange={(o) => !p.busy && p.onOpenChange(o)}
        title={p.title}
        description={p.description}
        className="server-settings-dialog"
        hideClose={p.busy}
        footer={
          p.loaded && (
            <>
              <button className="button button-ghost footer-left" disabled={p.busy} onClick={p.onSync}>
                Sync to Other Servers
              </button>
              <button className="button button-ghost" disabled={p.busy} onClick={() => p.onOpenChange(false)}>
                Cancel
              </button>
              <button className="button" disabled={p.busy} aria-busy={p.saving} onClick={p.onSave}>
                {p.saving ? "Saving..." : "Save Settings"}
              </button>
            </>
          )
        }
      >
        {p.loaded ? <div className="settings-cards">{p.children}</div> : <SettingsLoading />}
      </Modal>
      {p.beside}
    </>
  );
}

export interface SettingsDialogFrameProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: string;
  // While true the dialog shows "Loading settings..." in place of its cards.
  loading?: boolean;
  saving: boolean;
  saveDisabled?: boolean;
  closeLabel?: string;
  onSave: () => void;
  children: ReactNode;
}

// The frame of a File-menu settings dialog: its cards, the close button and "Save Settings".
export function SettingsDialogFrame(p: SettingsDialogFrameProps) {
  return (
    <Modal
      open={p.open}
      onOpenChange={p.onOpenChange}
      title={p.title}
      description={p.description}
      className="modal-wide"
      footer={
        <>
          <button className="button button-ghost" disabled={p.saving} onClick={() => p.onOpenChange(false)}>
            {p.closeLabel ?? "Cancel"}
          </button>
          <BusyButton busy={p.saving} disabled={p.saveDisabled} label="Save Settings" busyLabel="Saving..." onClick={p.onSave} />
        </>
      }
    >
      {p.loading ? <SettingsLoading text="Loading settings..." /> : <div className="settings-cards">{p.children}</div>}
    </Modal>
  );
}
