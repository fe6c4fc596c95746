import "./sync.css";
import { useId, useState, type ReactNode } from "react";
import { matchesSearch, toggleChoice, toggleShown } from "../../../controls/pick-list";

export interface CheckListItem {
  id: string;
  label: string;
  // Extra text searched besides the label (install path, id, description).
  searchText?: string[];
  detail?: ReactNode;
}

export interface CheckListProps {
  title: string;
  searchPlaceholder: string;
  items: CheckListItem[];
  selected: readonly string[];
  onChange: (ids: string[]) => void;
  emptyText: string;
  noMatchText: string;
  // Plural noun of the count line: n " of " m " <noun> selected".
  noun: string;
  testId?: string;
}

// One searchable checkbox list of the sync dialogs (targets, settings, sections).
export function CheckList(p: CheckListProps) {
  const [search, setSearch] = useState("");
  const titleId = useId();
  const shown = p.items.filter((it) => matchesSearch(search, it.label, ...(it.searchText ?? [])));
  const shownIds = shown.map((it) => it.id);
  const allShown = shown.length > 0 && shownIds.every((id) => p.selected.includes(id));
  const count = p.items.filter((it) => p.selected.includes(it.id)).length;
  return (
    <section className="sync-checklist" aria-labelledby={titleId} data-testid={p.testId}>
      <div className="sync-checklist-head">
        <div id={titleId} className="sync-subhead">
          {p.title}
        </div>
        <div className="sync-checklist-actions">
          {count > 0 && count < p.items.length && (
            <button type="button" className="button button-ghost button-small" onClick={() => p.onChange([])}>
              Clear
            </button>
          )}
          <button type="button" className="button button-ghost button-small" disabled={shown.length === 0} onClick={() => p.onChange(toggleShown(p.selected, shownIds))}>
            {allShown ? "Deselect All" : "Select All"}
          </button>
        </div>
      </div>
      <input className="input" type="search" aria-label={p.searchPlaceholder.replace(/\.\.\.$/, "")} placeholder={p.searchPlaceholder} value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="sync-checklist-box">
        {p.items.length === 0 ? (
          <p className="muted small">{p.emptyText}</p>
        ) : shown.length === 0 ? (
          <p className="muted small">
            {p.noMatchText}{" "}
            <button type="button" className="button button-ghost button-small" onClick={() => setSearch("")}>
              Clear search
            </button>
          </p>
        ) : (
          <ul className="sync-list-plain">
            {shown.map((it) => (
              <li key={it.id}>
                <label className="sync-check-item">
                  <input type="checkbox" checked={p.selected.includes(it.id)} onChange={() => p.onChange(toggleChoice(p.selected, it.id))} />
                  <span className="sync-check-text">
                    <span>{it.label}</span>
                    {it.detail && <span className="muted small">{it.detail}</span>}
                  </span>
                </label>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="muted small">
        {count} of {p.items.length} {p.noun} selected
      </div>
    </section>
  );
}
