import { Check, Loader2, X } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { PageProfile } from "../../../services/profile-record";
import { iniLines, type EntryMember, type SyncEntry } from "./entry-members";
import { entrySummary, scanTargets, syncEntryTo, type EntryResult } from "./entry-sync";
import { matchesSearch, toggleChoice, toggleShown } from "../../../controls/pick-list";
import { SyncFinishButton, SyncModal, SyncSourceLine, SyncStepFooter, SyncSummaryList } from "./SyncDialogParts";
import { targetOf } from "./sync-scope";
import { SyncProgressBar } from "./SyncProgressView";
import "./sync.css";

export interface EntrySyncDialogProps {
  member: EntryMember;
  entry: SyncEntry;
  source: PageProfile;
  others: PageProfile[];
  onClose: () => void;
}

type Step = "select" | "preview" | "run" | "results";
const servers = (n: number) => `${n} server${n === 1 ? "" : "s"}`;

function EntryHeader({ member, entry }: { member: EntryMember; entry: SyncEntry }) {
  const keys = Object.keys(entry.lines);
  let main: ReactNode = entry.identity || member.unnamedText;
  if (member.id === "excludedItem") main = `ItemID: ${entry.identity || member.unnamedText}`;
  return (
    <div className="sync-entry-head">
      <div className="sync-subhead">{main}</div>
      <div className="muted small">
        {member.typeText} · {member.id === "engram" ? `Keys: ${keys.join(", ")}` : member.id === "dinoClass" ? "8 keys" : keys[0]}
      </div>
      {entry.details && (
        <ul className="sync-list-plain small">
          {entry.details.map((d) => (
            <li key={d}>{d}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function EntrySyncDialog({ member, entry, source, others, onClose }: EntrySyncDialogProps) {
  const [holds, setHolds] = useState<Record<string, boolean> | null>(null);
  const [step, setStep] = useState<Step>("select");
  const [chosen, setChosen] = useState<string[]>([]);
  const [search, setSearch] = useState("");
  const [done, setDone] = useState(0);
  const [results, setResults] = useState<EntryResult[]>([]);

  useEffect(() => {
    let live = true;
    void scanTargets(member, entry, others.map(targetOf)).then((h) => live && setHolds(h));
    return () => {
      live = false;
    };
    // Once per opening: the entry is the one the row had when clicked.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const shown = useMemo(() => others.filter((p) => matchesSearch(search, p.name)), [others, search]);
  const targets = others.filter((p) => chosen.includes(p.uuid));
  const n = targets.length;
  const replacing = targets.filter((p) => holds?.[p.uuid]).length;
  const lines = iniLines(entry);
  const badge = (p: PageProfile) =>
    holds?.[p.uuid] ? <span className="badge sync-badge-replace">{member.matchBadge}</span> : <span className="badge sync-badge-add">Will add</span>;

  const run = async () => {
    setStep("run");
    const out: EntryResult[] = [];
    for (const [i, p] of targets.entries()) {
      setDone(i);
      out.push(await syncEntryTo(member, entry, targetOf(p)));
    }
    setDone(targets.length);
    setResults(out);
    setStep("results");
  };

  let body: ReactNode;
  let footer: ReactNode = null;
  let description: string;
  if (step === "select") {
    description = member.selectText;
    const allShown = shown.length > 0 && shown.every((p) => chosen.includes(p.uuid));
    body = (
      <>
        <EntryHeader member={member} entry={entry} />
        <p className="small">From: {source.name}</p>
        <div className="sync-checklist-head">
          <input className="input" type="search" aria-label="Search servers" placeholder="Search servers..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <button type="button" className="button button-ghost button-small" disabled={shown.length === 0} onClick={() => setChosen(toggleShown(chosen, shown.map((p) => p.uuid)))}>
            {allShown ? "Deselect All" : "Select All"}
          </button>
        </div>
        <div className="sync-checklist-box">
          {holds === null ? (
            <p className="muted small" role="status">
              <Loader2 size={14} className="spin" aria-hidden="true" /> Checking servers...
            </p>
          ) : others.length === 0 ? (
            <p className="muted small">No other servers available</p>
          ) : shown.length === 0 ? (
            <p className="muted small">No servers match your search</p>
          ) : (
            <ul className="sync-list-plain">
              {shown.map((p) => (
                <li key={p.uuid} data-server={p.name}>
                  <label className="sync-check-item">
                    <input type="checkbox" checked={chosen.includes(p.uuid)} onChange={() => setChosen(toggleChoice(chosen, p.uuid))} />
                    <span>{p.name}</span>
                  </label>
                  {badge(p)}
                </li>
              ))}
            </ul>
          )}
        </div>
      </>
    );
    footer = (
      <SyncStepFooter backText="Cancel" onBack={onClose} nextDisabled={n === 0} onNext={() => setStep("preview")}>
        {n === 0 ? "Select servers" : `Preview (${n})`}
      </SyncStepFooter>
    );
  } else if (step === "preview") {
    description = "Review the sync operation before proceeding";
    body = (
      <>
        <EntryHeader member={member} entry={entry} />
        <SyncSourceLine label="From:" name={source.name} />
        <p>Entry will be synced to {servers(n)}</p>
        <div className="sync-subhead">INI Preview</div>
        <pre className="sync-ini-preview">{lines.length ? lines.join("\n") : member.noLinesText}</pre>
        <SyncSummaryList title="Target Servers" count={n}>
          {targets.map((p) => (
            <li key={p.uuid}>
              <span>{p.name}</span>
              <span className={`badge ${holds?.[p.uuid] ? "sync-badge-replace" : "sync-badge-add"}`}>{holds?.[p.uuid] ? (member.mode === "skip" ? "Skip" : "Replace") : "Add"}</span>
            </li>
          ))}
        </SyncSummaryList>
        {replacing > 0 && (
          <p className="small sync-note">
            <strong>Note:</strong> {member.note(replacing)}
          </p>
        )}
      </>
    );
    footer = (
      <SyncStepFooter backText="Back" onBack={() => setStep("select")} onNext={() => void run()}>
        Sync to {servers(n)}
      </SyncStepFooter>
    );
  } else if (step === "run") {
    description = member.runText;
    body = (
      <div role="status" aria-live="polite">
        <p>{member.runText}</p>
        <p className="small">
          {done} of {n}
        </p>
        <SyncProgressBar percent={n > 0 ? Math.round((done / n) * 100) : 0} label="Sync progress" />
      </div>
    );
  } else {
    description = "Sync complete";
    const sum = entrySummary(results);
    body = (
      <div data-testid="entry-results">
        <div className={`sync-outcome ${sum.ok ? "sync-outcome-complete" : "sync-outcome-failed"}`} role="status">
          <div>
            <div className="sync-outcome-title">{sum.title}</div>
            <div className="small">{sum.counts}</div>
          </div>
        </div>
        <ul className="sync-list-plain sync-result-list">
          {results.map((r) => (
            <li key={r.uuid} data-server={r.name}>
              <div>
                {r.outcome ? <Check size={14} aria-hidden="true" /> : <X size={14} aria-hidden="true" />} <strong>{r.name}</strong>{" "}
                <span className={r.outcome ? "small" : "small sync-error"}>{r.outcome ?? r.error}</span>
              </div>
            </li>
          ))}
        </ul>
      </div>
    );
    footer = <SyncFinishButton ok={sum.ok} onClose={onClose} />;
  }
  return (
    <SyncModal running={step === "run"} title={member.title} description={description} footer={footer} onClose={onClose}>
      {body}
    </SyncModal>
  );
}
