import { SwitchField } from "../../controls/Switch";
import { Modal } from "../../controls/Modal";
import type { ProfileName } from "./excluded-profiles";

export interface ExcludedProfilesDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  profiles: readonly ProfileName[];
  excluded: readonly string[];
  onToggle: (uuid: string, excluded: boolean) => void;
}

// Edits the exclusions of the settings dialog; nothing is stored until that dialog saves.
export function ExcludedProfilesDialog({ open, onOpenChange, profiles, excluded, onToggle }: ExcludedProfilesDialogProps) {
  const set = new Set(excluded);
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title="Manage Excluded Profiles"
      description="Select which server profiles should NOT auto-start when the application launches."
      hideClose
      footer={
        <button className="button" onClick={() => onOpenChange(false)}>
          Done
        </button>
      }
    >
      {profiles.length === 0 ? (
        <p className="muted">No server profiles available.</p>
      ) : (
        <div className="settings-list" data-testid="excluded-profiles">
          {profiles.map((p) => (
            <SwitchField key={p.uuid} label={p.name} checked={set.has(p.uuid)} onCheckedChange={(on) => onToggle(p.uuid, on)} />
          ))}
        </div>
      )}
    </Modal>
  );
}
