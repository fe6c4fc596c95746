import { useMemo, useState, type ReactNode } from "react";
import type { PageProfile } from "../../../services/profile-record";
import { backupNote, runSectionSync, sectionSyncRows } from "./section-sync";
import { settingCopyService } from "./setting-copy";
import { SettingsPickList } from "./SettingsPickList";
import { SyncChooseBody, SyncChooseFooter, SyncFinishButton, SyncModal, SyncReview, SyncReviewFooter } from "./SyncDialogParts";
import { targetOf } from "./sync-scope";
import { syncOutcome, type SyncProgress, type SyncResult } from "./sync-progress";
import { SyncProgressView } from "./SyncProgressView";
import { chosenTargets } from "./TargetProfilePicker";
import "./sync.css";

export interface SectionSyncDialogProps {
  label: string;
  settingIds: string[];
  source: PageProfile;
  others: PageProfile[];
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
      <SyncChooseBody
        source={source}
        picker={<SettingsPickList settings={rows} selected={chosenSettings} onChange={setChosenSettings} />}
        others={others}
        chosenProfiles={chosenProfiles}
        onProfiles={setChosenProfiles}
      />
    );
    footer = <SyncChooseFooter things="settings" ready={n > 0 && m > 0} onClose={onClose} onNext={() => setStep("preview")} />;
  } else if (step === "preview") {
    description = "Review the sync operation before proceeding";
    body = (
      <>
        <SyncReview title="Settings to Sync" noun="setting" count={n} targets={targets} source={source}>
          {settings.map((s) => (
            <li key={s.settingId}>{s.label}</li>
          ))}
        </SyncReview>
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
    footer = <SyncReviewFooter noun="setting" count={n} targets={m} onBack={() => setStep("select")} onRun={() => void run()} />;
  } else {
    description = step === "run" ? "Syncing settings..." : "Sync complete";
    body = <SyncProgressView progress={progress} results={results} />;
    footer = step === "results" && results ? <SyncFinishButton ok={syncOutcome(results).failed === 0} onClose={onClose} /> : null;
  }
  return (
    <SyncModal running={step === "run"} title={`Sync ${label}`} description={description} footer={footer} onClose={onClose}>
      {body}
    </SyncModal>
  );
}
