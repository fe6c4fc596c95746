import { useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import type { Profile } from "../../../services/profile-record";
import type { IniFileType } from "../ini-model";
import { CheckList } from "./CheckList";
import { customSyncNotice, runCustomSectionSync, type CustomSection } from "./custom-section-sync";
import { targetOf } from "./sync-scope";
import { plural, type SyncProgress, type SyncResult } from "./sync-progress";
import { SyncProgressView } from "./SyncProgressView";
import { chosenTargets, TargetProfilePicker } from "./TargetProfilePicker";
import "./sync.css";

export interface CustomSectionSyncDialogProps {
  label: string;
  fileType: IniFileType;
  sections: CustomSection[];
  source: Profile;
  others: Profile[];
  onClose: () => void;
}

type Step = "select" | "preview" | "run" | "results";
const DESCRIPTIONS: Record<Step, string> = {
  select: "Select sections and target profiles to sync",
  preview: "Review the sync operation before proceeding",
  run: "Syncing sections...",
  results: "Sync complete",
};

export function CustomSectionSyncDialog({ label, fileType, sections, source, others, onClose }: CustomSectionSyncDialogProps) {
  const [step, setStep] = useState<Step>("select");
  const [chosenSections, setChosenSections] = useState<string[]>([]);
  const [chosenProfiles, setChosenProfiles] = useState<string[]>([]);
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const [results, setResults] = useState<SyncResult[] | null>(null);
  const items = useMemo(() => sections.map((s) => ({ id: s.name, label: s.name, detail: plural(s.keys.length, "key") })), [sections]);
  const chosen = chosenSections.map((n) => sections.find((s) => s.name === n)!).filter(Boolean);
  const targets = chosenTargets(others, chosenProfiles);
  const n = chosen.length;
  const m = targets.length;

  const run = async () => {
    setStep("run");
    const out = await runCustomSectionSync({ fileType, targets: targets.map(targetOf), sections: chosen, onProgress: setProgress });
    setResults(out);
    setStep("results");
    const notice = customSyncNotice(out);
    toast[notice.kind](notice.title, { description: notice.description });
  };

  let body: ReactNode;
  let footer: ReactNode = null;
  if (step === "select") {
    body = (
      <>
        <p className="small">
          <strong>Source Server</strong> {source.name}
        </p>
        <div className="sync-columns">
          <CheckList
            title="Sections to Sync"
            searchPlaceholder="Search sections..."
            items={items}
            selected={chosenSections}
            onChange={setChosenSections}
            emptyText="No custom sections available"
            noMatchText="No sections match your search"
            noun="sections"
            testId="sections-pick"
          />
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
          {n === 0 || m === 0 ? "Select sections and profiles" : "Preview"}
        </button>
      </>
    );
  } else if (step === "preview") {
    body = (
      <>
        <div className="sync-columns">
          <div>
            <div className="sync-subhead">Sections to Sync ({n})</div>
            <ul className="sync-list-plain sync-summary-list">
              {chosen.map((s) => (
                <li key={s.name}>
                  <span>{s.name}</span> <span className="muted small">{s.keys.length} keys</span>
                </li>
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
          {plural(n, "section")} will be copied to {plural(m, "server")}
        </p>
      </>
    );
    footer = (
      <>
        <button type="button" className="button button-ghost" onClick={() => setStep("select")}>
          Back
        </button>
        <button type="button" className="button" onClick={() => void run()}>
          Sync {plural(n, "section")} to {plural(m, "server")}
        </button>
      </>
    );
  } else {
    body = <SyncProgressView progress={progress} results={results} runningText="Syncing sections..." />;
    if (step === "results" && results)
      footer = (
        <button type="button" className="button" onClick={onClose}>
          {results.every((r) => r.failureCount === 0) ? "Done" : "Close"}
        </button>
      );
  }
  return (
    <Modal open onOpenChange={(o) => !o && step !== "run" && onClose()} hideClose={step === "run"} className="sync-dialog" title={`Sync ${label}`} description={DESCRIPTIONS[step]} footer={footer}>
      {body}
    </Modal>
  );
}
