import { useEffect, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { errorText } from "../../shell";
import type { Profile } from "../../services/profile-record";
import { DELETE_LISTS } from "./profile-rules";
import "./profile-dialogs.css";

interface Props {
  profile: Profile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // The guarded delete; a rejection keeps the confirmation open with its text.
  onConfirm: () => Promise<void>;
}

// What deleting a profile removes, changes and keeps, before it is done.
export function DeleteProfileConfirmation({ profile, open, onOpenChange, onConfirm }: Props) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (open) setError(null);
  }, [open]);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
      onOpenChange(false);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !busy && onOpenChange(o)}
      hideClose={busy}
      className="modal-wide"
      title={<span className="danger-title">Delete Profile</span>}
      description={`Are you sure you want to delete "${profile.name}"?`}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <BusyButton className="button button-destructive" busy={busy} label="Delete Profile" busyLabel="Deleting..." onClick={() => void confirm()} />
        </>
      }
    >
      <div className="danger-box">
        <p>This will remove data stored under this profile&apos;s UUID, not the server files.</p>
        <p>This action cannot be undone.</p>
      </div>
      <div className="delete-lists" data-testid="delete-lists">
        {DELETE_LISTS.map((list) => (
          <section key={list.heading} aria-label={list.heading}>
            <h4>{list.heading}</h4>
            <ul>
              {list.items.map((item) => (
                <li key={item}>{item}</li>
              ))}
            </ul>
          </section>
        ))}
      </div>
      <ErrorBox error={error} />
    </Modal>
  );
}
