import { Loader2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { shownAllChosen, toggleChoiceSet, withShown } from "../../../controls/pick-list";
import { Modal } from "../../../controls/Modal";
import { call, errorText } from "../../../shell";
import { LIST_LABEL, sizeText, type CachedModData, type ModListKind } from "./mod-lists";
import { counted } from "../../../controls/counted";

interface Props {
  kind: ModListKind | null;
  known: () => string[];
  onAdd: (ids: string, kind: ModListKind) => Promise<void>;
  onClose: () => void;
}

export function cacheChoices(cached: readonly CachedModData[], known: readonly string[], search: string) {
  const have = new Set(known);
  const fresh = cached.filter((m) => !have.has(String(m.mod_id)) && !have.has(`${m.mod_id}-dev`));
  const q = search.trim().toLowerCase();
  const shown = q === "" ? fresh : fresh.filter((m) => [m.name, String(m.mod_id), m.author ?? ""].some((t) => t.toLowerCase().includes(q)));
  return { fresh, shown };
}

// The mods of the local cache this profile does not hold yet, to add several at once.
export function ModCacheDialog({ kind, known, onAdd, onClose }: Props) {
  const [cached, setCached] = useState<CachedModData[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [adding, setAdding] = useState(false);
  const [knownNow, setKnownNow] = useState<string[]>([]);

  useEffect(() => {
    if (!kind) return;
    setCached(null);
    setError(null);
    setSearch("");
    setChosen(new Set());
    setKnownNow(known());
    call("get_cached_mods")
      .then(setCached)
      .catch((e: unknown) => {
        setError(errorText(e));
        setCached([]);
      });
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind]);

  const { fresh, shown } = useMemo(() => cacheChoices(cached ?? [], knownNow, search), [cached, knownNow, search]);
  const shownIds = shown.map((m) => m.mod_id);
  const allShownChosen = shownAllChosen(chosen, shownIds);
  const toggle = (id: string) => setChosen((s) => toggleChoiceSet(s, id));
  const selectShown = () => setChosen((s) => withShown(s, shownIds, !allShownChosen));
  const add = async () => {
    if (!kind) return;
    setAdding(true);
    try {
      await onAdd(fresh.filter((m) => chosen.has(m.mod_id)).map((m) => m.mod_id).join(","), kind);
      onClose();
    } finally {
      setAdding(false);
    }
  };

  const label = kind ? LIST_LABEL[kind] : "";
  let empty: [string, string?] | null = null;
  if (cached !== null && cached.length === 0) empty = ["No mods in cache", "Add mods using their CurseForge ID first"];
  else if (cached !== null && fresh.length === 0) empty = ["All cached mods are already added", "Your profile contains all mods from the cache"];
  else if (cached !== null && shown.length === 0) empty = ["No mods match your search"];

  return (
    <Modal
      open={kind !== null}
      onOpenChange={(o) => !o && !adding && onClose()}
      className="mods-cache-dialog"
      title="Add from Mod Cache"
      description={`Select mods from your cache to add to ${label} Mods`}
      footer={
        <>
          <span className="muted small mods-footer-count">{`${counted(chosen.size, "mod")} selected`}</span>
          <button className="button button-ghost" disabled={adding} onClick={onClose}>
            Cancel
          </button>
          <button className="button" disabled={adding || chosen.size === 0} onClick={() => void add()}>
            {adding && <Loader2 size={14} className="spin" />}
            {adding ? "Adding..." : chosen.size > 0 ? `Add (${chosen.size})` : "Add Selected"}
          </button>
        </>
      }
    >
      <p className="small">Adding to: {label} Mods</p>
      <div className="mods-search-row">
        <input className="input" type="search" aria-label="Search cached mods" placeholder="Search mods by name, ID, or author..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <button className="button button-ghost button-small" disabled={shown.length === 0} onClick={selectShown}>
          {allShownChosen ? "Deselect All" : "Select All"}
        </button>
      </div>
      {error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      {cached === null ? (
        <p className="muted" role="status">
          <Loader2 size={14} className="spin" /> Loading...
        </p>
      ) : empty ? (
        <div className="mods-empty">
          <p>{empty[0]}</p>
          {empty[1] && <p className="muted small">{empty[1]}</p>}
        </div>
      ) : (
        <ul className="mods-cache-list">
          {shown.map((m) => (
            <li key={m.mod_id}>
              <label className="mods-cache-item">
                <input type="checkbox" checked={chosen.has(m.mod_id)} onChange={() => toggle(m.mod_id)} />
                {m.thumbnail_url ? <img className="mod-thumb" src={m.thumbnail_url} alt="" /> : <span className="mod-thumb mod-thumb-empty" aria-hidden="true" />}
                <span className="mods-cache-text">
                  <span className="mods-cache-name">{m.name}</span>
                  <span className="muted small">
                    ID: {m.mod_id}
                    {m.author ? ` · ${m.author}` : ""} · {sizeText(m.file_size_on_disk)}
                  </span>
                </span>
              </label>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
