import * as Menu from "@radix-ui/react-dropdown-menu";
import { ChevronDown, FileUp } from "lucide-react";
import { useMemo, useState } from "react";
import { useProfileContext } from "../../../services/ProfileProvider";
import type { PageProfile } from "../../../services/profile-record";
import { ImportIniDialog } from "./ImportIniDialog";
import { IniSyncDialog } from "./IniSyncDialog";
import { INI_SYNC_FILE_TYPES, fileLabel, UNSAVED_TEXT, type IniSyncFileType, type SyncCandidate } from "./import-sync";
import "./import-sync.css";

const candidateOf = (p: PageProfile): SyncCandidate => ({ uuid: p.uuid, name: p.name, installPath: p.installPath ?? p.install_path ?? "" });

interface Props {
  profile: PageProfile;
  // Both operations work on the files on disk: pending edits must be saved or discarded first.
  hasUnsavedChanges: boolean;
  // Reloads the page's INI files after an import into this profile.
  reloadIni: () => Promise<void>;
}


// The header's "Import / Sync" menu and the two dialogs it opens.
export function ImportSyncMenu({ profile, hasUnsavedChanges, reloadIni }: Props) {
  const { profiles } = useProfileContext();
  const [dialog, setDialog] = useState<"import" | "sync" | null>(null);
  // Kept after closing, so a closing dialog keeps its title.
  const [fileType, setFileType] = useState<IniSyncFileType>("Game");
  const openDialog = (kind: "import" | "sync", t: IniSyncFileType) => {
    setFileType(t);
    setDialog(kind);
  };
  const source = candidateOf(profile);
  const canSync = Boolean(source.installPath && source.name && source.uuid);
  const others = useMemo(() => profiles.filter((p) => p.uuid !== profile.uuid).map(candidateOf), [profiles, profile.uuid]);

  const note = hasUnsavedChanges && (
    <div className="menu-note muted small" role="note">
      {UNSAVED_TEXT}
    </div>
  );
  return (
    <>
      <Menu.Root modal={false}>
        <Menu.Trigger className="button button-ghost" data-testid="import-sync-menu">
          <FileUp size={14} aria-hidden /> Import / Sync <ChevronDown size={14} aria-hidden />
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="menu-content import-sync-menu" align="end" sideOffset={4}>
            <Menu.Label className="menu-label">Import from File</Menu.Label>
            {note}
            {INI_SYNC_FILE_TYPES.map((t) => (
              <Menu.Item key={t} className="menu-item" disabled={hasUnsavedChanges} onSelect={() => openDialog("import", t)}>
                {fileLabel(t)}
              </Menu.Item>
            ))}
            {canSync && (
              <>
                <Menu.Separator className="menu-separator" />
                <Menu.Label className="menu-label">Sync to Servers</Menu.Label>
                {note}
                {INI_SYNC_FILE_TYPES.map((t) => (
                  <Menu.Item key={t} className="menu-item" disabled={hasUnsavedChanges} onSelect={() => openDialog("sync", t)}>
                    Sync {fileLabel(t)}
                  </Menu.Item>
                ))}
              </>
            )}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      <ImportIniDialog
        open={dialog === "import"}
        onClose={() => setDialog(null)}
        fileType={fileType}
        profile={source}
        onImported={() => reloadIni()}
      />
      {canSync && <IniSyncDialog open={dialog === "sync"} onClose={() => setDialog(null)} fileType={fileType} source={source} candidates={others} />}
    </>
  );
}
