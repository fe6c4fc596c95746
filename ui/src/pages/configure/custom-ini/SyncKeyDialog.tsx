import { useRef, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import { useProfileContext } from "../../../services/ProfileProvider";
import type { PageProfile } from "../../../services/profile-record";
import type { IniFileType } from "../ini-model";
import { SyncProgressView } from "../sync/SyncProgressView";
import type { SyncProgress, SyncResult } from "../sync/sync-progress";
import { chosenTargets, TargetProfilePicker } from "../sync/TargetProfilePicker";
import { keyLocation, shownValue } from "./custom-ini-model";
import { KEY_SYNC_DESCRIPTIONS, keySyncNotice, runKeySync, syncToServersLabel, type KeySyncStep } from "./key-sync";

export interface SyncKeyDialogProps {
  open: boolean;
  onClose: () => void;
  file: IniFileType;
  section: string;
  keyName: string;
  values: readonly string[];
  source: PageProfile;
}

function KeyLines({ keyName, values, separator }: { keyName: string; values: readonly string[]; separator: string }) {
  const lines = values.length === 0 ? [""] : values;
  return (
    <ul className="sync-list-plain custom-ini-sync-lines">
      {lines.map((v, i) => (
        <li key={i}>
          <code>
            {keyName}
            {separator}
            {shownValue(v)}
          </code>
        </li>
      ))}
    </ul>
  );
}

// "Sync Key": choose targets, review, write the key into each target's staged file, results.
export function SyncKeyDialog({ open, onClose, file, section, keyName, values, source }: SyncKeyDialogProps) {
  const { profiles } = useProfileContext();
  const [step, setStep] = useState<KeySyncStep>("select");
  const [selected, setSelected] = useState<string[]>([]);
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const [results, setResults] = useState<SyncResult[] | null>(null);
  // A run outliving its dialog no longer moves the dialog's state.
  const run = useRef(0);
  const others = profiles.filter((p) => p.uuid !== source.uuid);
  const targets = chosenTargets(others, selected);
  const failed = (results ?? []).some((r) => r.failureCount > 0);

  const close = () => {
    run.current++;
    setStep("select");
    setSelected([]);
    setProgress(null);
    setResults(null);
    onClose();
  };

  const sync = async () => {
    const id = ++run.current;
    setStep("syncing");
    setResults(null);
    const done = await runKeySync(
      { fileType: file, section, key: keyName, values },
      targets.map((t) => ({ uuid: t.uuid, name: t.name, installPath: t.installPath ?? t.install_path })),
      (p) => id === run.current && setProgress(p),
    );
    const notice = keySyncNotice(keyName, done);
    toast[notice.kind](notice.title, { description: notice.description });
    if (id !== run.current) return;
    setResults(done);
    setStep("results");
  };

  const location = (
    <div className="custom-ini-sync-box">
      <div className="muted small">{keyLocation(file, section)}</div>
      <KeyLines keyName={keyName} values={values} separator=" = " />
    </div>
  );

  const footer =
    step === "select" ? (
      <>
        <button type="button" className="button button-ghost" onClick={close}>
          Cancel
        </button>
        <button type="button" className="button" disabled={targets.length === 0} onClick={() => setStep("preview")}>
          {targets.length === 0 ? "Select profiles" : "Preview"}
        </button>
      </>
    ) : step === "preview" ? (
      <>
        <button type="button" className="button button-ghost" onClick={() => setStep("select")}>
          Back
        </button>
        <button type="button" className="button" onClick={() => void sync()}>
          {syncToServersLabel(targets.length)}
        </button>
      </>
    ) : step === "results" ? (
      <button type="button" className="button" onClick={close}>
        {failed ? "Close" : "Done"}
      </button>
    ) : null;

  return (
    <Modal open={open} onOpenChange={(o) => !o && close()} title="Sync Key" description={KEY_SYNC_DESCRIPTIONS[step]} className="sync-dialog" footer={footer}>
      {step === "select" && (
        <div className="custom-ini-sync-step">
          <div>
            <div className="sync-subhead">Source Server</div>
            <div>{source.name}</div>
          </div>
          {location}
          <div className="custom-ini-sync-picker">
            <TargetProfilePicker profiles={others} selected={selected} onChange={setSelected} />
          </div>
        </div>
      )}
      {step === "preview" && (
        <div className="custom-ini-sync-step">
          <div>
            <div className="sync-subhead">Key to Sync</div>
            {location}
          </div>
          <div>
            <div className="sync-subhead">Target Servers ({targets.length})</div>
            <ul className="sync-list-plain">
              {targets.map((t) => (
                <li key={t.uuid}>{t.name}</li>
              ))}
            </ul>
          </div>
          <div>
            <span className="sync-subhead">From:</span> {source.name}
          </div>
          <p className="muted small">The section [{section}] will be created on target profiles if it doesn't exist.</p>
        </div>
      )}
      {(step === "syncing" || step === "results") && <SyncProgressView progress={progress} results={results} runningText="Syncing key..." />}
    </Modal>
  );
}
