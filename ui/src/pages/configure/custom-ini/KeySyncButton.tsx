import { Share2 } from "lucide-react";
import { useState } from "react";
import { useProfileContext } from "../../../services/ProfileProvider";
import { useUnsavedChanges } from "../../../services/UnsavedChangesProvider";
import type { IniFileType } from "../ini-model";
import { SyncKeyDialog } from "./SyncKeyDialog";

export const UNSAVED_SYNC_TEXT = "Save or discard changes before syncing";

// Pushes one key of a custom section, with all its values, to other servers. The dialog reads
// the row's values, so the page must be clean: they are then what the file holds.
export function KeySyncButton({ file, section, keyName, values }: { file: IniFileType; section: string; keyName: string; values: readonly string[] }) {
  const { profiles, selectedProfile } = useProfileContext();
  const { hasUnsavedChanges } = useUnsavedChanges();
  const [open, setOpen] = useState(false);
  if (!selectedProfile || !profiles.some((p) => p.uuid !== selectedProfile.uuid)) return null;
  const tooltip = hasUnsavedChanges ? UNSAVED_SYNC_TEXT : "Sync this key to other servers";
  return (
    <>
      <button type="button" className="button button-ghost icon-button" aria-label={`Sync ${keyName} to other servers`} title={tooltip} disabled={hasUnsavedChanges} onClick={() => setOpen(true)}>
        <Share2 size={14} aria-hidden="true" />
      </button>
      <SyncKeyDialog open={open} onClose={() => setOpen(false)} file={file} section={section} keyName={keyName} values={values} source={selectedProfile} />
    </>
  );
}
