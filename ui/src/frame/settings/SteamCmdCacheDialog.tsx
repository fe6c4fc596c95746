import { FolderField } from "../../controls/FolderField";
import { folderPathProblem } from "../../controls/folder-path";
import { useSettings } from "../../services/SettingsProvider";
import type { MenuDialogProps } from "../menu-dialog";
import { SingleValueDialog } from "./single-value-dialog";

// Where SteamCMD and the downloaded server files live.
export function SteamCmdCacheDialog({ open, onOpenChange }: MenuDialogProps) {
  const { getCacheDirectory, setCacheDirectory } = useSettings();
  return (
    <SingleValueDialog
      open={open}
      onOpenChange={onOpenChange}
      title="SteamCMD Cache Settings"
      description="Configure where SteamCMD will store its cache files and downloads."
      subject="SteamCMD cache directory"
      read={getCacheDirectory}
      write={setCacheDirectory}
      problem={folderPathProblem}
    >
      {({ value, edit, busy }) => (
        <section className="settings-section settings-card" aria-label="Cache Directory">
          <h3 className="settings-section-title">Cache Directory</h3>
          <p className="switch-description">Choose where SteamCMD will store its cache files, downloaded server files, and temporary data.</p>
          <FolderField
            label="Directory Path"
            value={value}
            placeholder="Select a directory..."
            pickerTitle="Select SteamCMD Cache Directory"
            checkPath
            pickDisabled={busy}
            onChange={edit}
          />
          {value && (
            <p className="small muted" data-testid="cache-location">
              Cache files will be stored in: <span className="mono">{value}</span>
            </p>
          )}
        </section>
      )}
    </SingleValueDialog>
  );
}
