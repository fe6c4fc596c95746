import { Check, Loader2, X } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Modal } from "../../../controls/Modal";
import type { Profile } from "../../../services/profile-record";
import { copySummary, copyTo, entriesIn, holds, profilesText, readConfig, skipNote, type ProfileResult } from "./cross-profile";
import { entryOf, LIST_LABEL, type ModListKind, type ModRow } from "./mod-lists";
import { ProgressBar } from "./ProgressBar";

export interface DialogBaseProps {
  profile: Profile;
  others: Profile[];
  row: ModRow;
  kind: ModListKind;
  onClose: () => void;
}

export function ModHeader({ row, kind }: { row: ModRow; kind: ModListKind }) {
  return (
    <div className="mods-dialog-head">
      {row.thumbnail_url ? <img className="mod-thumb" src={row.thumbnail_url} alt="" /> : <span className="mod-thumb mod-thumb-empty" aria-hidden="true" />}
      <div>
        <div className="mods-cache-name">{row.name}</div>
        <div className="muted small">
          ID: {entryOf(row.mod_id, row.is_dev)} <span className="badge">{LIST_LABEL[kind]}</span>
        </div>
      </div>
    </div>
  );
}

// A search over profile names with "Select All" / "Deselect All" over what it shows.
export function ProfileChooser(props: {
  profiles: Profile[];
  chosen: ReadonlySet<string>;
  onChosen: (s: ReadonlySet<string>) => void;
  emptyText: string;
  item: (p: Profile) => ReactNode;
}) {
  const [search, setSearch] = useState("");
  const shown = props.profiles.filter((p) => p.name.toLowerCase().includes(search.trim().toLowerCase()));
  const all = shown.length > 0 && shown.every((p) => props.chosen.has(p.uuid));
  const toggleAll = () => {
    const n = new Set(props.chosen);
    for (const p of shown) {
      if (all) n.delete(p.uuid);
      else n.add(p.uuid);
    }
    props.onChosen(n);
  };
  return (
    <>
      <div className="mods-search-row">
        <input className="input" type="search" aria-label="Search profiles" placeholder="Search profiles..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <button className="button button-ghost button-small" disabled={shown.length === 0} onClick={toggleAll}>
          {all ? "Deselect All" : "Select All"}
        </button>
      </div>
      {props.profiles.length === 0 ? (
        <p className="muted">{props.emptyText}</p>
      ) : shown.length === 0 ? (
        <p className="muted">No profiles match your search</p>
      ) : (
        <ul className="mods-profile-list">{shown.map((p) => props.item(p))}</ul>
      )}
    </>
  );
}

export function ResultList({ results, current }: { results: ProfileResult[]; current?: string }) {
  return (
    <ul className="mods-profile-list" data-testid="profile-results">
      {results.map((r) => (
        <li key={r.uuid} className="mods-result">
          {r.outcome === "failed" ? <X size={14} className="text-red" aria-label="Failed" /> : <Check size={14} className="text-green" aria-label="Done" />}
          <span>
            {r.name}
            {r.uuid === current ? " (current)" : ""}
          </span>
          {r.detail && <span className="muted small">{r.detail}</span>}
        </li>
      ))}
    </ul>
  );
}

export const toggled = (s: ReadonlySet<string>, id: string) => {
  const n = new Set(s);
  if (n.has(id)) n.delete(id);
  else n.add(id);
  return n;
};
export function CopyModDialog({ profile, others, row, kind, onClose }: DialogBaseProps) {
  const [holding, setHolding] = useState<Record<string, boolean> | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [phase, setPhase] = useState<"select" | "preview" | "syncing" | "results">("select");
  const [done, setDone] = useState(0);
  const [results, setResults] = useState<ProfileResult[]>([]);

  useEffect(() => {
    let live = true;
    void Promise.all(
      others.map(async (p) => {
        try {
          return [p.uuid, holds(entriesIn(await readConfig(p), kind), row.mod_id)] as const;
        } catch {
          return [p.uuid, false] as const;
        }
      }),
    ).then((pairs) => live && setHolding(Object.fromEntries(pairs)));
    return () => {
      live = false;
    };
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const selected = useMemo(() => others.filter((p) => chosen.has(p.uuid)), [others, chosen]);
  const skipping = selected.filter((p) => holding?.[p.uuid]).length;

  const sync = async () => {
    setPhase("syncing");
    const out: ProfileResult[] = [];
    for (const [i, p] of selected.entries()) {
      setDone(i);
      out.push(await copyTo(p, kind, row.mod_id, row.is_dev, holding?.[p.uuid] === true));
    }
    setDone(selected.length);
    setResults(out);
    setPhase("results");
  };

  const summary = copySummary(results);
  const n = selected.length;
  let body: ReactNode;
  let footer: ReactNode;
  if (phase === "select") {
    body = (
      <>
        <ModHeader row={row} kind={kind} />
        <p className="small">From: {profile.name}</p>
        {holding === null ? (
          <p className="muted" role="status">
            <Loader2 size={14} className="spin" /> Checking profiles...
          </p>
        ) : (
          <ProfileChooser
            profiles={others}
            chosen={chosen}
            onChosen={setChosen}
            emptyText="No other profiles available"
            item={(p) => (
              <li key={p.uuid}>
                <label className="mods-profile-item">
                  <input type="checkbox" checked={chosen.has(p.uuid)} onChange={() => setChosen((s) => toggled(s, p.uuid))} />
                  <span>{p.name}</span>
                  {holding[p.uuid] && <span className="badge badge-blue">Has mod</span>}
                </label>
              </li>
            )}
          />
        )}
      </>
    );
    footer = (
      <>
        <button className="button button-ghost" onClick={onClose}>
          Cancel
        </button>
        <button className="button" disabled={n === 0} onClick={() => setPhase("preview")}>
          {n === 0 ? "Select profiles" : `Preview (${n})`}
        </button>
      </>
    );
  } else if (phase === "preview") {
    body = (
      <>
        <ModHeader row={row} kind={kind} />
        <p className="small">
          <strong>From:</strong> {profile.name}
        </p>
        <p>Mod will be added to {profilesText(n)}</p>
        {skipping > 0 && (
          <p className="mods-note">
            <strong>Note:</strong> {skipNote(skipping)}
          </p>
        )}
        <ul className="mods-profile-list">
          {selected.map((p) => (
            <li key={p.uuid}>
              {p.name}
              {holding?.[p.uuid] && <span className="badge badge-blue">Has mod</span>}
            </li>
          ))}
        </ul>
      </>
    );
    footer = (
      <>
        <button className="button button-ghost" onClick={() => setPhase("select")}>
          Back
        </button>
        <button className="button" onClick={() => void sync()}>
          Add to {profilesText(n)}
        </button>
      </>
    );
  } else if (phase === "syncing") {
    body = (
      <div role="status">
        <p>Adding mod to profiles...</p>
        <p className="small">
          {done} of {n}
        </p>
        <ProgressBar done={done} total={n} label="Copy progress" />
      </div>
    );
    footer = null;
  } else {
    body = (
      <>
        <p className={summary.ok ? "text-green" : "text-red"}>{summary.title}</p>
        <p className="small">{summary.counts}</p>
        <ResultList results={results} />
      </>
    );
    footer = (
      <button className="button" onClick={onClose}>
        {summary.ok ? "Done" : "Close"}
      </button>
    );
  }
  return (
    <Modal open onOpenChange={(o) => !o && phase !== "syncing" && onClose()} hideClose={phase === "syncing"} className="mods-profiles-dialog" title="Copy Mod to Profiles" footer={footer}>
      {body}
    </Modal>
  );
}
