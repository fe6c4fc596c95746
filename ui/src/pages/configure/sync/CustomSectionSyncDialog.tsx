import { useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import type { PageProfile } from "../../../services/profile-record";
import type { IniFileType } from "../ini-model";
import { CheckList } from "./CheckList";
import { customSyncNotice, runCustomSectionSync, type CustomSection } from "./custom-section-sync";
import { SyncChooseBody, SyncChooseFooter, SyncFinishButton, SyncModal, SyncReview, SyncReviewFooter } from "./SyncDialogParts";
import { targetOf } from "./sync-scope";
import { type SyncProgress, type SyncResult } from "./sync-progress";
import { SyncProgressView } from "./SyncProgressView";
import { chosenTargets } from "./TargetProfilePicker";
import "./sync.css";
import { counted } from "../../../controls/counted";

export interface CustomSectionSyncDialogProps {
  label: string;
  fileType: IniFileType;
  sections: CustomSection[];
  source: PageProfile;
  others: PageProfile[];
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
  const items = useMemo(() => sections.map((s) => ({ id: s.name, label: s.name, detail: counted(s.keys.length, "key") })), [sections]);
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
      <SyncChooseBody
        source={source}
        picker={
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
        }
        others={others}
        chosenProfiles={chosenProfiles}
        onProfiles={setChosenProfiles}
      />
    );
    footer = <SyncChooseFooter things="sections" ready={n > 0 && m > 0} onClose={onClose} onNext={() => setStep("preview")} />;
  } else if (step === "preview") {
    body = (
      <SyncReview title="Sections to Sync" noun="section" count={n} targets={targets} source={source}>
        {chosen.map((s) => (
          <li key={s.name}>
            <span>{s.name}</span> <span className="muted small">{counted(s.keys.length, "key")}</span>
          </li>
        ))}
      </SyncReview>
    );
    footer = <SyncReviewFooter noun="section" count={n} targets={m} onBack={() => setStep("select")} onRun={() => void run()} />;
  } else {
    body = <SyncProgressView progress={progress} results={results} runningText="Syncing sections..." />;
    if (step === "results" && results) footer = <SyncFinishButton ok={results.every((r) => r.failureCount === 0)} onClose={onClose} />;
  }
  return (
    <SyncModal running={step === "run"} title={`Sync ${label}`} description={DESCRIPTIONS[step]} footer={footer} onClose={onClose}>
      {body}
    </SyncModal>
  );
}
