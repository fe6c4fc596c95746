import { ConfirmDialog } from "../../controls/ConfirmDialog";
import type { PageProfile } from "../../services/profile-record";
import { DELETE_LISTS } from "./profile-rules";
import "./profile-dialogs.css";

interface Props {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // The guarded delete; a rejection keeps the confirmation open with its text.
  onConfirm: () => Promise<void>;
}

// What deleting a profile removes, changes and keeps, before it is done.
export function DeleteProfileConfirmation({ profile, open, onOpenChange, onConfirm }: Props) {
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      className="modal-wide"
      title={<span className="danger-title">Delete Profile</span>}
      description={`Are you sure you want to delete "${profile.name}"?`}
      actionLabel="Delete Profile"
      busyLabel="Deleting..."
      destructive
      onConfirm={onConfirm}
    >
      <div className="error-box">
        <p>This will remove data stored under this profile&apos;s UUID, not the server files.</p>
        <p>This action cannot be undone.</p>
      </div>
      <div className="delete-lists" data-testid="delete-lists">
        {DELETE_LISTS.map((list) => (
          <section key={list.heading} aria-label={list.heading}>
            <h3>{list.heading}</h3>
            <ul>
              {list.items.map((item) => (
                <li key={item}>{item}</li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </ConfirmDialog>
  );
}
