import { Loader2 } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import { call, errorText, openFileDialog } from "../../../shell";
import { SearchBox } from "./SearchBox";
import { fileLabel, importFilters, matchingCandidates, type IniSyncFileType, type SyncCandidate } from "./import-sync";

interface Props {
  open: boolean;
  onClose: () => void;
  fileType: IniSyncFileType;
  // The page's profile; without one the operator picks one of `profiles`.
  profile?: SyncCandidate | null;
  profiles?: readonly SyncCandidate[];
  // Runs after a successful import, before the dialog closes (the page reloads its files).
  onImported?: (target: SyncCandidate) => Promise<void>;
}

// Replaces a profile's staged INI file with one chosen on disk.
export function ImportIniDialog({ open, onClose, fileType, profile, profiles = [], onImported }: Props) {
  const [importing, setImporting] = useState(false);
  const [term, setTerm] = useState("");
  const [picked, setPicked] = useState<string | null>(null);
  const label = fileLabel(fileType);
  const shown = useMemo(() => matchingCandidates(profiles, term), [profiles, term]);
  const target = profile ?? profiles.find((p) => p.uuid === picked) ?? null;

  const close = () => {
    if (importing) return;
    setTerm("");
    setPicked(null);
    onClose();
  };

  const runImport = async () => {
    if (!target) return;
    setImporting(true);
    try {
      const sourcePath = await openFileDialog({ title: `Import ${label}`, multiple: false, filters: importFilters(fileType) });
      if (!sourcePath) return;
      await call("import_ini_file", { installPath: target.installPath, fileType, sourcePath });
      // The file is in place; a failed reload has told the operator itself.
      await onImported?.(target).catch((e: unknown) => console.error("[IMPORT] reload after import failed:", e));
      toast.success(`${label} imported`, { description: `Profile: ${target.name}` });
      setImporting(false);
      setTerm("");
      setPicked(null);
      onClose();
    } catch (e) {
      toast.error(`Failed to import ${label}`, { description: errorText(e) });
    } finally {
      setImporting(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && close()}
      hideClose={importing}
      className="ini-import-dialog"
      title={`Import ${label}`}
      description={
        profile
          ? `Replace this profile’s ${label} with a file from your disk.`
          : `Choose the server profile to replace its ${label} file with a file from your disk.`
      }
      footer={
        <>
          <button className="button button-ghost" disabled={importing} onClick={close}>
            Cancel
          </button>
          <button className="button" disabled={importing || !target} aria-busy={importing} onClick={() => void runImport()}>
            {importing ? (
              <>
                <Loader2 size={14} className="spin" aria-hidden /> Importing...
              </>
            ) : (
              `Import ${label}`
            )}
          </button>
        </>
      }
    >
      {profile ? (
        <div className="ini-sync-source">
          <span className="muted small">Profile</span>
          <span className="ini-sync-source-name">{profile.name}</span>
          <span className="muted small ini-sync-path">{profile.installPath}</span>
        </div>
      ) : (
        <div className="ini-import-choose">
          <SearchBox placeholder="Search profiles by name or path..." value={term} onChange={setTerm} />
          {shown.length === 0 ? (
            <p className="muted ini-sync-empty">No servers match your search</p>
          ) : (
            <div className="ini-sync-targets" role="radiogroup" aria-label="Server profile">
              {shown.map((p) => (
                <label key={p.uuid} className={`ini-sync-target ${picked === p.uuid ? "selected" : ""}`}>
                  <input type="radio" name="ini-import-profile" aria-label={p.name} checked={picked === p.uuid} onChange={() => setPicked(p.uuid)} />
                  <span className="ini-sync-target-name">{p.name}</span>
                  <span className="muted small ini-sync-path">{p.installPath}</span>
                </label>
              ))}
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
