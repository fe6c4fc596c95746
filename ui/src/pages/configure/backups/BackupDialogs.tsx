import { useId } from "react";
import { BusyButton, ConfirmDialog } from "../../../controls/ConfirmDialog";
import { Modal } from "../../../controls/Modal";
import { createdText, RESTORE_SCOPES, type BackupInfo, type RestoreScope } from "./backup-rules";

export function CreateBackupDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  description: string;
  onDescription: (text: string) => void;
  onCreate: () => void;
  creating: boolean;
}) {
  const id = useId();
  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title="Create Server Backup"
      description="Create a complete backup of your server configuration and saved data."
      footer={
        <>
          <button type="button" className="button button-ghost" onClick={() => props.onOpenChange(false)}>
            Cancel
          </button>
          <BusyButton busy={props.creating} label="Create Backup" busyLabel="Creating..." onClick={props.onCreate} />
        </>
      }
    >
      <label className="switch-label" htmlFor={`${id}-description`}>
        Description (Optional)
      </label>
      <textarea
        id={`${id}-description`}
        className="input backup-description"
        rows={3}
        placeholder="e.g., Before major configuration changes, Weekly backup, etc."
        value={props.description}
        onChange={(e) => props.onDescription(e.target.value)}
      />
      <p className="notice backup-warning small">
        <strong>Note:</strong> This will backup all configuration files and SavedArks data. Large worlds may take several minutes to backup. Please ensure the
        server is stopped before creating a backup.
      </p>
    </Modal>
  );
}

export function RestoreBackupDialog(props: {
  backup: BackupInfo | null;
  onClose: () => void;
  scope: RestoreScope;
  onScope: (scope: RestoreScope) => void;
  onRestore: () => Promise<void>;
}) {
  const id = useId();
  const b = props.backup;
  return (
    <ConfirmDialog
      open={b !== null}
      onOpenChange={(o) => !o && props.onClose()}
      title="Restore Backup"
      description={b ? `This will restore your server to the backup "${b.display_name}" created on ${createdText(b.created_at)}.` : ""}
      actionLabel="Restore Backup"
      busyLabel="Restoring..."
      destructive
      className="backup-restore-dialog"
      onConfirm={props.onRestore}
    >
      <p className="notice backup-warning small">
        <strong>Warning:</strong> This will overwrite all current configuration files and SavedArks data. This action cannot be undone.
      </p>
      <fieldset className="backup-scopes">
        <legend id={`${id}-legend`}>What would you like to restore?</legend>
        {RESTORE_SCOPES.map((s) => (
          <label key={s.value} className="backup-scope">
            <input type="radio" name={`${id}-scope`} value={s.value} checked={props.scope === s.value} onChange={() => props.onScope(s.value)} />
            <span>
              <span className="backup-scope-name">{s.label}</span>
              <span className="small muted"> ({s.hint})</span>
            </span>
          </label>
        ))}
      </fieldset>
    </ConfirmDialog>
  );
}
