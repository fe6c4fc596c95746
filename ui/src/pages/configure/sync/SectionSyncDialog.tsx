import { useMemo, useState, type ReactNode } from "react";
import { Modal } from "../../../controls/Modal";
import type { Profile } from "../../../services/profile-record";
import { backupNote, runSectionSync, sectionSyncRows } from "./section-sync";
import { settingCopyService } from "./setting-copy";
import { SettingsPickList } from "./SettingsPickList";
import { targetOf } from "./sync-scope";
import { plural, syncOutcome, type SyncProgress, type SyncResult } from "./sync-progress";
import { SyncProgressView } from "./SyncProgressView";
import { chosenTargets, TargetProfilePicker } from "./TargetProfilePicker";
import "./sync.css";

export interface SectionSyncDialogProps {
  label: string;
  settingIds: string[];
  source: Profile;
  others: Profile[];
  onClose: () => void;
}

type Step = "select" | "preview" | "run" | "results";

export function SectionSyncDialog({ label, settingIds, source, others, onClose }: SectionSyncDialogProps) {
  const rows = useMemo(() => sectionSyncRows(settingIds), [settingIds]);
  const [step, setStep] = useState<Step>("select");
  const [chosenSettings, setChosenSettings] = useState<string[]>([]);
  const [chosenProfiles, setChosenProfiles] = useState<string[]>([]);
  const [backup, setBackup] = useState(true);
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const [results, setResults] = useState<SyncResult[] | null>(null);

  const settings = chosenSettings.map((id) => rows.find((r) => r.settingId === id)!).filter(Boolean);
  const targets = chosenTargets(others, chosenProfiles);
  const n = settings.length;
  const m = targets.length;
  const note = backupNote(settings);

  const run = async () => {
    setStep("run");
    const out = await runSectionSync({
      copier: settingCopyService(),
      source: targetOf(source),
      targets: targets.map(targetOf),
      settings,
      backup: "files" in note && backup,
      onProgress: setProgress,
    });
    setResults(out);
    setStep("results");
  };

  let body: ReactNode;
  let footer: ReactNode;
  let description: string;
  if (step === "select") {
    description = "Select settings and target profiles to sync";
    body = (
      <>
        <p className="small">
          <strong>Source Server</strong> {source.name}
        </p>
        <div className="sync-columns">
          <SettingsPickList settings={rows} selected={chosenSettings} onChange={setChosenSettings} />
          <TargetProfilePicker profiles={others} selected={chosenProfiles} onChange={setChosenProfiles} />
        </div>
      </>
    );
    footer = (
      <>
        <button type="button" className="button button-ghost" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button" disabled={n === 0 || m === 0} onClick={() => setStep("preview")}>
          {n === 0 || m === 0 ? "Select settings and profiles" : "Preview"}
        </button>
      </>
    );
  } else if (step === "preview") {
    description = "Review the sync operation before proceeding";
    body = (
      <>
        <div className="sync-columns">
          <div>
            <div className="sync-subhead">Settings to Sync ({n})</div>
            <ul className="sync-list-plain sync-summary-list">
              {settings.map((s) => (
                <li key={s.settingId}>{s.label}</li>
              ))}
            </ul>
          </div>
          <div>
            <div className="sync-subhead">Target Servers ({m})</div>
            <ul className="sync-list-plain sync-summary-list">
              {targets.map((p) => (
                <li key={p.uuid}>{p.name}</li>
              ))}
            </ul>
          </div>
        </div>
        <p className="small">
          <strong>From:</strong> {source.name}
        </p>
        <p>
          {plural(n, "setting")} will be copied to {plural(m, "server")}
        </p>
        {"files" in note ? (
          <label className="sync-check-item">
            <input type="checkbox" checked={backup} onChange={(e) => setBackup(e.target.checked)} />
            <span className="sync-check-text">
              <span>Create backup before overwriting</span>
              <span className="muted small">Backs up {note.files.join(" and ")} on each target before its first write</span>
            </span>
          </label>
        ) : (
          <p className="muted small">{note.unavailable}</p>
        )}
      </>
    );
    footer = (
      <>
        <button type="button" className="button button-ghost" onClick={() => setStep("select")}>
          Back
        </button>
        <button type="button" className="button" onClick={() => void run()}>
          Sync {plural(n, "setting")} to {plural(m, "server")}
        </button>
      </>
    );
  } else {
    description = step === "run" ? "Syncing settings..." : "Sync complete";
    body = <SyncProgressView progress={progress} results={results} />;
    footer =
      step === "results" && results ? (
        <button type="button" className="button" onClick={onClose}>
          {syncOutcome(results).failed === 0 ? "Done" : "Close"}
        </button>
      ) : null;
  }
  return (
    <Modal open onOpenChange={(o) => !o && step !== "run" && onClose()} hideClose={step === "run"} className="sync-dialog" title={`Sync ${label}`} description={description} footer={footer}>
      {body}
    </Modal>
  );
}
