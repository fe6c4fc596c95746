import { Check, Loader2, X } from "lucide-react";
import { useState, type ReactNode } from "react";
import { shownAllChosen, toggleShownSet } from "../../../controls/pick-list";
import type { PageProfile } from "../../../services/profile-record";
import type { ProfileResult } from "./cross-profile";
import { entryOf, LIST_LABEL, type ModListKind, type ModRow } from "./mod-lists";
import { ProgressBar } from "./ProgressBar";

// The steps the dialogs that carry one mod to other profiles share: the mod's head, the profile
// list to choose from, the progress and the results.

export interface DialogBaseProps {
  profile: PageProfile;
  others: PageProfile[];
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
  profiles: PageProfile[];
  chosen: ReadonlySet<string>;
  onChosen: (s: ReadonlySet<string>) => void;
  emptyText: string;
  item: (p: PageProfile) => ReactNode;
}) {
  const [search, setSearch] = useState("");
  const shown = props.profiles.filter((p) => p.name.toLowerCase().includes(search.trim().toLowerCase()));
  const shownIds = shown.map((p) => p.uuid);
  const all = shownAllChosen(props.chosen, shownIds);
  const toggleAll = () => props.onChosen(toggleShownSet(props.chosen, shownIds));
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

export function CheckingProfiles() {
  return (
    <p className="muted" role="status">
      <Loader2 size={14} className="spin" /> Checking profiles...
    </p>
  );
}

// One profile of the list: its box, its name, and what the dialog says of it.
export function ProfileCheckItem(p: { profile: PageProfile; chosen: boolean; onToggle: () => void; marks?: ReactNode; children?: ReactNode }) {
  return (
    <li>
      <label className="mods-profile-item">
        <input type="checkbox" checked={p.chosen} onChange={p.onToggle} />
        <span>{p.profile.name}</span>
        {p.marks}
      </label>
      {p.children}
    </li>
  );
}

// "Cancel" and the button that moves on once something is chosen.
export function SelectFooter({ onCancel, count, none, next, onNext }: { onCancel: () => void; count: number; none: string; next: string; onNext: () => void }) {
  return (
    <>
      <button className="button button-ghost" onClick={onCancel}>
        Cancel
      </button>
      <button className="button" disabled={count === 0} onClick={onNext}>
        {count === 0 ? none : `${next} (${count})`}
      </button>
    </>
  );
}

// "Back" to the choice, and the button that runs the step.
export function ConfirmFooter({ onBack, label, destructive, onRun }: { onBack: () => void; label: string; destructive?: boolean; onRun: () => void }) {
  return (
    <>
      <button className="button button-ghost" onClick={onBack}>
        Back
      </button>
      <button className={destructive ? "button button-destructive" : "button"} onClick={onRun}>
        {label}
      </button>
    </>
  );
}

export function ProgressStep(p: { text: string; done: number; total: number; current?: string; label: string }) {
  return (
    <div role="status">
      <p>{p.text}</p>
      <p className="small">
        {p.done} of {p.total}
      </p>
      {p.current && <p className="small muted">Current: {p.current}</p>}
      <ProgressBar done={p.done} total={p.total} label={p.label} />
    </div>
  );
}

// The results step's body and its one button.
export function resultsStep(summary: { ok: boolean; title: string; counts: string }, results: ProfileResult[], onClose: () => void, current?: string) {
  return {
    body: (
      <>
        <p className={summary.ok ? "text-green" : "text-red"}>{summary.title}</p>
        <p className="small">{summary.counts}</p>
        <ResultList results={results} current={current} />
      </>
    ),
    footer: (
      <button className="button" onClick={onClose}>
        {summary.ok ? "Done" : "Close"}
      </button>
    ),
  };
}
