import { Plus, X } from "lucide-react";
import { useState } from "react";
import { getSettingDefinition, type IniSettingDefinition } from "../catalogue";
import { useIni } from "../IniProvider";
import { filterMemorial, joinMemorial, memorialCountText, splitMemorial } from "./editor-values";

const SETTING = "valgueroMemorialEntries";

// The names shown on the memorial, one chip each; the stored text is the names joined by ";",
// and the key goes away with the last name.
export function MemorialEditor() {
  const ini = useIni();
  const d = getSettingDefinition(SETTING) as IniSettingDefinition;
  const names = splitMemorial(ini.getSetting(d.fileType, d.section, d.key, ""));
  const [input, setInput] = useState("");
  const [search, setSearch] = useState("");
  const typed = input.trim();
  const duplicate = typed !== "" && names.includes(typed);
  const write = (next: readonly string[]) => ini.updateMultipleKeys(d.fileType, d.section, d.key, next.length > 0 ? [joinMemorial(next)] : []);
  const add = () => {
    if (typed === "" || duplicate) return;
    write([...names, typed]);
    setInput("");
  };
  const searching = search.trim() !== "";
  const shown = filterMemorial(names, search);

  return (
    <div className="memorial-editor" data-setting-id={SETTING} title={d.description}>
      <label htmlFor="memorial-name" className="setting-label">
        Memorial Entries
      </label>
      <p className="setting-description">Honour those who have ascended by adding their names to the Valguero Memorial</p>
      <div className="memorial-add">
        <input
          id="memorial-name"
          className="input"
          placeholder="Enter name..."
          value={input}
          aria-invalid={duplicate || undefined}
          aria-describedby={duplicate ? "memorial-duplicate" : undefined}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="button" disabled={typed === "" || duplicate} onClick={add}>
          <Plus size={14} /> Add
        </button>
      </div>
      {duplicate && (
        <p id="memorial-duplicate" className="field-error" role="alert">
          This name is already in the list.
        </p>
      )}
      <div className="memorial-search">
        <input className="input" placeholder="Search names..." aria-label="Search Memorial Entries" value={search} onChange={(e) => setSearch(e.target.value)} />
        {search !== "" && (
          <button type="button" className="button button-ghost" onClick={() => setSearch("")}>
            Clear
          </button>
        )}
      </div>
      {names.length === 0 ? (
        <div className="memorial-empty muted">
          <p>No names added yet</p>
          <p>Add names above to display them on the memorial</p>
        </div>
      ) : (
        <>
          <p className="memorial-count" data-testid="memorial-count">
            {memorialCountText(names.length, searching ? shown.length : null)}
          </p>
          {shown.length === 0 ? (
            <p className="muted">No matching names</p>
          ) : (
            <ul className="memorial-grid">
              {shown.map((n) => (
                <li key={n} className="memorial-chip">
                  <span>{n}</span>
                  <button
                    type="button"
                    className="button button-ghost icon-button"
                    aria-label={`Remove ${n}`}
                    onClick={() => write(names.filter((x) => x !== n))}
                  >
                    <X size={12} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
