import { useEffect, useId, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { notifyError, notifySuccess } from "../../controls/toast";
import { call, errorText } from "../../shell";
import { useProfileContext } from "../../services/ProfileProvider";
import type { PageProfile } from "../../services/profile-record";
import { NAME_RULE_HINTS, profileNameError } from "./profile-rules";
import "./profile-dialogs.css";

interface Props {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

// Changes the display name of a profile; its files stay where they are.
export function RenameProfileDialog({ profile, open, onOpenChange }: Props) {
  const { profiles, replaceProfile } = useProfileContext();
  const [name, setName] = useState(profile.name);
  const [error, setError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const id = useId();

  useEffect(() => {
    if (!open) return;
    setName(profile.name);
    setError(null);
    setFailure(null);
    // Only an opening resets: the stored rename changes the name under the closing dialog.
  }, [open]);

  const trimmed = name.trim();
  const submit = async () => {
    if (busy) return;
    const broken = profileNameError(name, profiles, profile.uuid);
    if (broken) {
      setError(broken);
      return;
    }
    if (trimmed === profile.name) {
      onOpenChange(false);
      return;
    }
    setBusy(true);
    setFailure(null);
    try {
      await call("update_profile", {
        profile: { uuid: profile.uuid, name: trimmed, install_path: profile.install_path, tracking_id: profile.tracking_id },
      });
      notifySuccess("Profile renamed successfully", `"${profile.name}" renamed to "${trimmed}"`);
      // The back end has stored the name: the list takes it over without writing it again.
      replaceProfile({ ...profile, name: trimmed });
      onOpenChange(false);
    } catch (e) {
      setFailure(`Failed to rename profile: ${errorText(e)}`);
      notifyError("rename profile", e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !busy && onOpenChange(o)}
      hideClose={busy}
      title="Rename Profile"
      description={`Enter a new name for "${profile.name}". This will only change the display name.`}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <BusyButton
            busy={busy}
            label="Rename"
            busyLabel="Renaming..."
            disabled={trimmed.length === 0 || trimmed === profile.name}
            onClick={() => void submit()}
          />
        </>
      }
    >
      <div className="field">
        <label className="field-label" htmlFor={id}>
          Profile Name
        </label>
        <input
          id={id}
          className="input"
          placeholder="Enter profile name"
          value={name}
          disabled={busy}
          aria-invalid={error !== null}
          aria-describedby={`${id}-error`}
          onChange={(e) => {
            setName(e.target.value);
            setError(profileNameError(e.target.value, profiles, profile.uuid));
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void submit();
            }
          }}
        />
        <p id={`${id}-error`} className="field-error">
          {error}
        </p>
        <ul className="field-hints">
          {NAME_RULE_HINTS.map((h) => (
            <li key={h}>• {h}</li>
          ))}
          <li>• This only changes the display name, not server files</li>
        </ul>
      </div>
      <ErrorBox error={failure} />
    </Modal>
  );
}
