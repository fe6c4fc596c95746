import { AlertTriangle, CheckCircle2, Loader2, XCircle } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import { call, errorText } from "../../../shell";
import {
  continueLabel,
  doneLines,
  doneSummary,
  failedResult,
  fileLabel,
  matchingCandidates,
  selectionControls,
  syncButtonText,
  syncingTexts,
  syncNotice,
  syncResultOf,
  toggleShown,
  type IniSyncFileType,
  type SyncCandidate,
  type SyncIniResult,
} from "./import-sync";
import type { Notice } from "../pending-changes";
import { SearchBox } from "./SearchBox";

const notify = (n: Notice) => toast[n.kind](n.title, { description: n.description });

export type SyncStep = "select" | "preview" | "syncing" | "done";

interface Props {
  open: boolean;
  onClose: () => void;
  fileType: IniSyncFileType;
  source: SyncCandidate;
  // Every other profile, in the list's order.
  candidates: readonly SyncCandidate[];
}

// Copies this profile's file on disk over the same file of the chosen profiles, in four steps:
// choose the targets, confirm, wait, read the outcome.
export function IniSyncDialog({ open, onClose, fileType, source, candidates }: Props) {
  const [step, setStep] = useState<SyncStep>("select");
  const [selected, setSelected] = useState<string[]>([]);
  const [term, setTerm] = useState("");
  const [backup, setBackup] = useState(true);
  const [result, setResult] = useState<SyncIniResult | null>(null);
  const label = fileLabel(fileType);

  const shown = useMemo(() => matchingCandidates(candidates, term), [candidates, term]);
  // The chosen targets in list order, whatever order they were ticked in.
  const chosen = candidates.filter((c) => selected.includes(c.uuid));
  const controls = selectionControls(shown, selected, candidates.length);

  const close = () => {
    if (step === "syncing") return;
    setStep("select");
    setSelected([]);
    setTerm("");
    setBackup(true);
    setResult(null);
    onClose();
  };

  const run = async () => {
    const targets = chosen.map((c) => c.installPath);
    setStep("syncing");
    let outcome: SyncIniResult;
    try {
      const reply = await call("sync_ini_to_servers", {
        sourceInstallPath: source.installPath,
        fileType,
        targetInstallPaths: targets,
        createBackup: backup,
      });
      outcome = syncResultOf(reply);
      notify(syncNotice(fileType, outcome));
    } catch (e) {
      const text = errorText(e);
      notify({ kind: "error", title: `Failed to sync ${label}`, description: text });
      outcome = failedResult(targets, text);
    }
    setResult(outcome);
    setStep("done");
  };

  const toggle = (uuid: string) => setSelected((s) => (s.includes(uuid) ? s.filter((u) => u !== uuid) : [...s, uuid]));

  let title: string;
  let description: string;
  let body: ReactNode;
  let footer: ReactNode;
  if (step === "select") {
    title = `Sync ${label} to Other Servers`;
    description = `Copy configuration from ${source.name} to selected servers.`;
    body = (
      <div className="ini-sync-select">
        <div className="ini-sync-source">
          <span className="muted small">Source Server</span>
          <span className="ini-sync-source-name">{source.name}</span>
          <span className="badge">{label}</span>
        </div>
        <SearchBox placeholder="Search servers by name or path..." value={term} onChange={setTerm} clearable />
        <div className="ini-sync-selection">
          <button className="button button-ghost button-small" disabled={shown.length === 0} onClick={() => setSelected((s) => toggleShown(shown, s))}>
            {controls.toggleLabel}
          </button>
          {controls.showClear && (
            <button className="button button-ghost button-small" onClick={() => setSelected([])}>
              Clear Selection
            </button>
          )}
          <span className="muted small" role="status" data-testid="ini-sync-count">
            {controls.count}
          </span>
        </div>
        {candidates.length === 0 ? (
          <p className="muted ini-sync-empty">No other servers available</p>
        ) : shown.length === 0 ? (
          <div className="ini-sync-empty">
            <p className="muted">No servers match your search</p>
            <button className="button button-ghost button-small" onClick={() => setTerm("")}>
              Clear search
            </button>
          </div>
        ) : (
          <ul className="ini-sync-targets" aria-label="Target servers">
            {shown.map((c) => (
              <li key={c.uuid}>
                <label className={`ini-sync-target ${selected.includes(c.uuid) ? "selected" : ""}`}>
                  <input type="checkbox" aria-label={c.name} checked={selected.includes(c.uuid)} onChange={() => toggle(c.uuid)} />
                  <span className="ini-sync-target-name">{c.name}</span>
                  <span className="muted small ini-sync-path">{c.installPath}</span>
                </label>
              </li>
            ))}
          </ul>
        )}
        <label className="ini-sync-backup">
          <input type="checkbox" checked={backup} onChange={(e) => setBackup(e.target.checked)} />
          <span>
            Create backup before overwriting
            <span className="muted small ini-sync-note">Existing files will be renamed with a timestamp (e.g., Game.2026-01-02_14-30-22.ini.bak)</span>
          </span>
        </label>
      </div>
    );
    footer = (
      <>
        <button className="button button-ghost" onClick={close}>
          Cancel
        </button>
        <button className="button" disabled={chosen.length === 0} onClick={() => setStep("preview")}>
          {continueLabel(chosen.length)}
        </button>
      </>
    );
  } else if (step === "preview") {
    title = "Confirm Sync";
    description = "Review the sync operation before proceeding.";
    body = (
      <div className="ini-sync-preview">
        <dl className="ini-sync-facts">
          <div>
            <dt>Source</dt>
            <dd>{source.name}</dd>
          </div>
          <div>
            <dt>File</dt>
            <dd>{label}</dd>
          </div>
          <div>
            <dt>Backup</dt>
            <dd>{backup ? "Enabled" : "Disabled"}</dd>
          </div>
        </dl>
        <h3 className="ini-sync-heading">Target Servers ({chosen.length})</h3>
        <ul className="ini-sync-names">
          {chosen.map((c) => (
            <li key={c.uuid}>{c.name}</li>
          ))}
        </ul>
        {!backup && (
          <div className="ini-sync-warning" role="alert">
            <AlertTriangle size={16} aria-hidden />
            <div>
              <strong>Backup Disabled</strong>
              <p>Existing files will be permanently overwritten without creating backups. This action cannot be undone.</p>
            </div>
          </div>
        )}
      </div>
    );
    footer = (
      <>
        <button className="button button-ghost" onClick={() => setStep("select")}>
          Back
        </button>
        <button className="button" onClick={() => void run()}>
          {syncButtonText(chosen.length)}
        </button>
      </>
    );
  } else if (step === "syncing") {
    const texts = syncingTexts(chosen.length, backup);
    title = `Syncing ${label}`;
    description = "Please wait while files are being copied...";
    body = (
      <div className="ini-sync-running" role="status">
        <Loader2 size={28} className="spin" aria-hidden />
        <p>{texts.count}</p>
        <p className="muted small">{texts.step}</p>
      </div>
    );
    footer = (
      <button className="button" disabled>
        Please wait...
      </button>
    );
  } else {
    const outcome = result ?? failedResult([], "");
    const summary = doneSummary(fileType, outcome);
    title = summary.title;
    description = summary.description;
    body = (
      <div className="ini-sync-done">
        <div className="ini-sync-counts">
          {(
            [
              ["Succeeded", outcome.success_count],
              ["Failed", outcome.failure_count],
            ] as const
          ).map(([name, n]) => (
            <div key={name}>
              <span className="ini-sync-count-value" data-testid={`ini-sync-${name.toLowerCase()}`}>
                {n}
              </span>
              <span className="muted small">{name}</span>
            </div>
          ))}
        </div>
        <ul className="ini-sync-results" aria-label="Results">
          {doneLines(outcome, [source, ...candidates]).map((line) => (
            <li key={line.key} className={line.success ? "ok" : "failed"}>
              {line.success ? <CheckCircle2 size={16} aria-hidden className="ini-sync-ok" /> : <XCircle size={16} aria-hidden className="ini-sync-bad" />}
              <div>
                <span className="ini-sync-result-name">{line.name}</span>
                {line.detail && <span className="small ini-sync-detail">{line.detail}</span>}
              </div>
            </li>
          ))}
        </ul>
      </div>
    );
    footer = (
      <button className="button" onClick={close}>
        {summary.button}
      </button>
    );
  }

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && close()}
      hideClose={step === "syncing"}
      className="ini-sync-dialog"
      title={title}
      description={description}
      footer={footer}
    >
      {body}
    </Modal>
  );
}
