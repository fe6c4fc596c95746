import { Check, Copy, Plus, Trash2, X } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { copyText } from "../../../controls/clipboard";
import { useIni } from "../IniProvider";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";
import { DeleteCell, FlagCell, NumberCell } from "./list-editor/cells";
import { DeleteLineDialog } from "./list-editor/DeleteLineDialog";
import { CopyButton, CopyDialog, FilterBox, KeyFooter, ListBody, PasteButton, PasteDialog, ResetAllButton, UnrecognisedCells, WindowedRows } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, mergeEntries, readRows, type EntryRow, type ListRow } from "./list-editor/rows";
import { LIST_SECTION, useFlash, useListEditor, type ListSource } from "./list-editor/useListEditor";
import {
  CRATE_KEY,
  crateCodec,
  crateSearchText,
  formatCrate,
  newCrate,
  newCrateEntry,
  newCrateItem,
  newCrateSet,
  parseCratePaste,
  writeCrates,
  type CrateEntry,
  type CrateItem,
  type CrateSet,
  type SupplyCrate,
} from "./supply-crate-codec";
import "./overrides.css";
import "./supply-crates.css";

type CrateRow = ListRow<SupplyCrate>;

// Rows read from a stored line: only these keep their line while an edit leaves them incomplete.
const readCrateRows = new Set<number>();
const wasRead = (id: number) => readCrateRows.has(id);
const crateSource: ListSource<CrateRow> = {
  keys: [CRATE_KEY],
  read: ([values]) => {
    const rows = readRows(crateCodec, values);
    for (const r of rows) readCrateRows.add(r.id);
    return rows;
  },
  // Replaced on every write by one that knows the stored lines (see `commit`).
  write: (rows) => [writeCrates(rows, () => [], wasRead)],
};

const PASTE_PLACEHOLDER = `${CRATE_KEY}=(SupplyCrateClassString="SupplyCrate_Level03_C",MinItemSets=1,MaxItemSets=1,NumItemSetsPower=1,bSetsRandomWithoutReplacement=True,ItemSets=(...))`;

// Copies a crate's line; the icon shows a check mark for 900 ms or a cross for 1200 ms.
function CrateLineButton({ line }: { line: string | null }) {
  const [state, setState] = useState<"idle" | "done" | "failed">("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = (s: "done" | "failed", ms: number) => {
    setState(s);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("idle"), ms);
  };
  return (
    <button
      className={`button button-ghost icon-button crate-copy-${state}`}
      title="Copy INI line"
      aria-label="Copy INI line"
      disabled={line === null}
      onClick={() =>
        line !== null &&
        void copyText(line).then(
          () => show("done", 900),
          () => show("failed", 1200),
        )
      }
    >
      {state === "done" ? <Check size={14} /> : state === "failed" ? <X size={14} /> : <Copy size={14} />}
    </button>
  );
}

// One of the three tables under the crates: a heading that names the selected parent, its add
// button, and the rows or the text saying why there are none.
function DetailTable<T>(props: {
  heading: string;
  badge?: ReactNode;
  addLabel: string;
  onAdd: (() => void) | null;
  noParentText: string;
  emptyText: string;
  items: readonly T[] | null;
  label: string;
  header: ReactNode;
  columns: number;
  renderRow: (item: T, index: number) => ReactNode;
}) {
  const indexed = useMemo(() => (props.items ?? []).map((item, index) => ({ item, index })), [props.items]);
  return (
    <section className="crate-detail" aria-label={props.label}>
      <div className="override-toolbar">
        <h4 className="override-editing">{props.heading}</h4>
        {props.badge}
        <button className="button" disabled={!props.onAdd} onClick={() => props.onAdd?.()}>
          <Plus size={14} /> {props.addLabel}
        </button>
      </div>
      {props.items === null ? (
        <p className="muted override-empty">{props.noParentText}</p>
      ) : props.items.length === 0 ? (
        <p className="muted override-empty">{props.emptyText}</p>
      ) : (
        <WindowedRows items={indexed} columns={props.columns} header={props.header} label={props.label} renderRow={({ item, index }) => props.renderRow(item, index)} />
      )}
    </section>
  );
}

interface CrateRowActs {
  put: (index: number, crate: SupplyCrate) => void;
  select: (index: number) => void;
  remove: (index: number) => void;
  askDelete: (index: number) => void;
  // The row that was to take the focus had it and let it go.
  focused: () => void;
}

const CrateRowView = memo(function CrateRowView({ row, index, selected, focused, line, act }: { row: CrateRow; index: number; selected: boolean; focused: boolean; line: string | null; act: CrateRowActs }) {
  const put = (patch: Partial<SupplyCrate>) => !isRaw(row) && act.put(index, { ...row.entry, ...patch });
  return (
    <tr className={rowClass(selected)} aria-selected={selected} onClick={() => act.select(index)} onFocus={() => act.select(index)}>
      {isRaw(row) ? (
        <UnrecognisedCells line={lineOf(CRATE_KEY, row.stored)} columns={8} onDelete={() => act.remove(index)} />
      ) : (
        <>
          <td>
            <input
              className="input override-cell crate-class"
              aria-label="Supply crate"
              placeholder="SupplyCrate_Level03_C"
              aria-invalid={row.entry.classString.trim() === ""}
              value={row.entry.classString}
              onChange={(e) => put({ classString: e.target.value })}
              {...(focused ? { autoFocus: true, onBlur: act.focused } : {})}
            />
          </td>
          <NumberCell label="Min itemsets" value={row.entry.minSets} step={1} onChange={(v) => put({ minSets: v })} />
          <NumberCell label="Max itemsets" value={row.entry.maxSets} step={1} onChange={(v) => put({ maxSets: v })} />
          <NumberCell label="Quality multiplier" value={row.entry.power} step={0.1} onChange={(v) => put({ power: v })} />
          <FlagCell label="Prevent duplicates" checked={row.entry.noReplacement} onChange={(v) => put({ noReplacement: v })} />
          <FlagCell label="Append item sets" checked={row.entry.appendItemSets} onChange={(v) => put({ appendItemSets: v })} />
          <FlagCell label="Prevent increasing" checked={row.entry.appendPreventIncrease} onChange={(v) => put({ appendPreventIncrease: v })} />
          <td className="override-actions">
            <CrateLineButton line={line} />
            <EntrySyncButton member="supplyCrate" entry={rowEntry("supplyCrate", crateCodec, row)} />
            <button className="button button-ghost icon-button" aria-label="Delete supply crate override" title="Delete" onClick={() => act.askDelete(index)}>
              <Trash2 size={14} />
            </button>
          </td>
        </>
      )}
    </tr>
  );
});

// Which set and entry are selected, for the crate row they belong to.
interface SubSelection {
  crate: number | null;
  set: number | null;
  entry: number | null;
}

const rowClass = (on: boolean) => (on ? "override-row selected" : "override-row");
const within = (i: number | null, length: number) => (i !== null && i < length ? i : null);

// The supply crate overrides of the Overrides tab: crates, then the item sets of the selected
// crate, the entries of the selected set and the items of the selected entry, under each other.
export function SupplyCrateEditor() {
  const ini = useIni();
  const list = useListEditor(crateSource);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [copied, flashCopied] = useFlash(900);
  const [sub, setSub] = useState<SubSelection>({ crate: null, set: null, entry: null });
  // The row whose first cell takes the focus once drawn (a row just added).
  const [focusId, setFocusId] = useState<string | null>(null);
  const cratesBox = useRef<HTMLDivElement>(null);
  const { rows, selected } = list;
  const shown = useMemo(() => filterRows(rows, filter, crateSearchText), [rows, filter]);

  const stored = () => ini.getMultipleKeys("Game", LIST_SECTION, CRATE_KEY);
  const valuesOf = (some: readonly CrateRow[]) => writeCrates(some, stored, wasRead);
  const commit = (next: readonly CrateRow[], selectedIndex?: number | null) =>
    list.setRows(next, { selected: selectedIndex, write: (rs) => [writeCrates(rs, stored, wasRead)] });
  const lineOfRow = (row: CrateRow): string | null => {
    const [v] = valuesOf([row]);
    return v === undefined ? null : lineOf(CRATE_KEY, v);
  };

  const crateRow = selected !== null && rows[selected] && !isRaw(rows[selected]) ? (rows[selected] as EntryRow<SupplyCrate>) : null;
  const crate = crateRow?.entry ?? null;
  const mine = crateRow !== null && sub.crate === crateRow.id;
  const setIndex = crate && mine ? within(sub.set, crate.sets.length) : null;
  const set = crate && setIndex !== null ? crate.sets[setIndex] : null;
  const entryIndex = set && mine ? within(sub.entry, set.entries.length) : null;
  const entry = set && entryIndex !== null ? set.entries[entryIndex] : null;

  const selectCrate = (index: number) => {
    if (index === selected && rows[index] && sub.crate === rows[index].id) return;
    list.select(index);
    setSub({ crate: rows[index]?.id ?? null, set: null, entry: null });
  };
  const selectSet = (i: number) => crateRow && (sub.set !== i || !mine) && setSub({ crate: crateRow.id, set: i, entry: null });
  const selectEntry = (i: number) => crateRow && sub.entry !== i && setSub({ crate: crateRow.id, set: setIndex, entry: i });

  const putCrate = (index: number, next: SupplyCrate) => commit(rows.map((r, i) => (i === index ? editedRow(r as EntryRow<SupplyCrate>, next) : r)));
  const putSets = (sets: CrateSet[]) => crate && putCrate(selected!, { ...crate, sets });
  const putSet = (i: number, patch: Partial<CrateSet>) => crate && putSets(crate.sets.map((s, j) => (j === i ? { ...s, ...patch } : s)));
  const putEntries = (entries: CrateEntry[]) => setIndex !== null && putSet(setIndex, { entries });
  const putEntry = (i: number, patch: Partial<CrateEntry>) => set && putEntries(set.entries.map((e, j) => (j === i ? { ...e, ...patch } : e)));
  const putItems = (items: CrateItem[]) => entryIndex !== null && putEntry(entryIndex, { items });

  const removeCrate = (index: number) => {
    const next = rows.filter((_, i) => i !== index);
    commit(next, selected === null ? null : selected === index ? null : selected > index ? selected - 1 : selected);
  };
  const addCrate = () => {
    const row = entryRow(newCrate());
    setFilter("");
    commit([...rows, row], rows.length);
    setSub({ crate: row.id, set: null, entry: null });
    setFocusId(`crate-${row.id}`);
  };
  const addSet = () => {
    if (!crate || !crateRow) return;
    putSets([...crate.sets, newCrateSet()]);
    setSub({ crate: crateRow.id, set: crate.sets.length, entry: null });
    setFocusId(`set-${crateRow.id}-${crate.sets.length}`);
  };
  const addEntry = () => {
    if (!set || !crateRow) return;
    putEntries([...set.entries, newCrateEntry()]);
    setSub({ crate: crateRow.id, set: setIndex, entry: set.entries.length });
    setFocusId(`entry-${crateRow.id}-${setIndex}-${set.entries.length}`);
  };
  const addItem = () => {
    if (!entry || !crateRow) return;
    putItems([...entry.items, newCrateItem()]);
    setFocusId(`item-${crateRow.id}-${setIndex}-${entryIndex}-${entry.items.length}`);
  };
  // A crate added at the end of a long table is out of view: bring the table's end in.
  useEffect(() => {
    if (!focusId?.startsWith("crate-")) return;
    const box = cratesBox.current?.querySelector(".override-table-box");
    if (box) box.scrollTop = box.scrollHeight;
  }, [focusId]);
  const focusProps = (id: string) => (id === focusId ? { autoFocus: true, onBlur: () => setFocusId(null) } : {});

  // The crate rows are drawn again only when their own row changes: their actions reach the
  // editor's latest state through this ref instead of closures made anew each time.
  const latest = useRef({ putCrate, selectCrate, removeCrate });
  latest.current = { putCrate, selectCrate, removeCrate };
  const rowActs = useMemo<CrateRowActs>(
    () => ({
      put: (i, c) => latest.current.putCrate(i, c),
      select: (i) => latest.current.selectCrate(i),
      remove: (i) => latest.current.removeCrate(i),
      askDelete: (i) => setDeleting(i),
      focused: () => setFocusId(null),
    }),
    [],
  );

  const applyPaste = (text: string) => {
    const pasted = parseCratePaste(text);
    if (pasted.length === 0) return false;
    commit(mergeEntries(rows, pasted, crateCodec.mergeKey));
    return true;
  };

  const deletingRow = deleting !== null ? rows[deleting] : undefined;
  const deletingLine = deletingRow ? lineOfRow(deletingRow) : null;
  const incomplete = crate !== null && formatCrate(crate) === null;

  return (
    <div className="override-editor supply-crates" data-setting-id="supplyCrateOverrides">
      <div className="override-toolbar">
        <p className="muted crate-lead">Define the crates you want to override.</p>
        <FilterBox value={filter} onChange={setFilter} placeholder="Search crates..." />
        <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
        <PasteButton onClick={() => setPasteOpen(true)} />
        <ResetAllButton
          title="Reset All Supply Crate Overrides?"
          count={rows.length}
          noun="crate"
          onReset={() => {
            commit([], null);
            setSub({ crate: null, set: null, entry: null });
          }}
        />
        <button className="button" onClick={addCrate}>
          <Plus size={14} /> Add Crate
        </button>
      </div>
      <div ref={cratesBox}>
        <ListBody
          emptyText="No crates yet. Add one to begin."
          total={rows.length}
          label="Supply crates"
          items={shown}
          columns={8}
          header={
            <tr>
              <th>Supply crate</th>
              <th>Min itemsets</th>
              <th>Max itemsets</th>
              <th>Quality multiplier</th>
              <th>Prevent duplicates</th>
              <th>Append item sets</th>
              <th>Prevent increasing</th>
              <th>Actions</th>
            </tr>
          }
          renderRow={({ row, index }) => (
            <CrateRowView key={row.id} row={row} index={index} selected={index === selected} focused={focusId === `crate-${row.id}`} line={lineOfRow(row)} act={rowActs} />
          )}
        />
      </div>

      <DetailTable
        heading={`Item sets for: ${crate ? crate.classString || "(unnamed crate)" : "(select a crate)"}`}
        badge={
          incomplete && (
            <span className="badge badge-yellow" title="Written once it has a set with an entry and an item">
              Incomplete
            </span>
          )
        }
        addLabel="Add Set"
        onAdd={crate ? addSet : null}
        noParentText="Select a crate to manage its item sets."
        emptyText="No item sets yet. Add one to define the crate contents."
        items={crate?.sets ?? null}
        label="Item sets"
        columns={7}
        header={
          <tr>
            <th>Description</th>
            <th>Min items</th>
            <th>Max items</th>
            <th>Quality multiplier</th>
            <th>Weight</th>
            <th>Prevent duplicates</th>
            <th>Actions</th>
          </tr>
        }
        renderRow={(s, i) => (
          <tr key={i} className={rowClass(i === setIndex)} aria-selected={i === setIndex} onClick={() => selectSet(i)} onFocus={() => selectSet(i)}>
            <td>
              <input
                className="input override-cell"
                aria-label="Description"
                placeholder="a supply custom crate"
                value={s.name}
                onChange={(e) => putSet(i, { name: e.target.value })}
                {...focusProps(`set-${crateRow?.id}-${i}`)}
              />
            </td>
            <NumberCell label="Min items" value={s.minItems} step={1} onChange={(v) => putSet(i, { minItems: v })} />
            <NumberCell label="Max items" value={s.maxItems} step={1} onChange={(v) => putSet(i, { maxItems: v })} />
            <NumberCell label="Quality multiplier" value={s.power} step={0.1} onChange={(v) => putSet(i, { power: v })} />
            <NumberCell label="Weight" value={s.weight} step={0.1} onChange={(v) => putSet(i, { weight: v })} />
            <FlagCell label="Prevent duplicates" checked={s.noReplacement} onChange={(v) => putSet(i, { noReplacement: v })} />
            <DeleteCell
              title="Delete set"
              onDelete={() => {
                putSets(crate!.sets.filter((_, j) => j !== i));
                if (setIndex !== null && setIndex >= i) setSub({ crate: crateRow!.id, set: setIndex === i ? null : setIndex - 1, entry: setIndex === i ? null : entryIndex });
              }}
            />
          </tr>
        )}
      />

      <DetailTable
        heading={`Item set entries for: ${set ? set.name || "(unnamed set)" : "(select a set)"}`}
        addLabel="Add Entry"
        onAdd={set ? addEntry : null}
        noParentText="Select an item set to manage its entries."
        emptyText="No item entries yet. Add one to define drops within the set."
        items={set?.entries ?? null}
        label="Item set entries"
        columns={9}
        header={
          <tr>
            <th>Description</th>
            <th>Min quantity</th>
            <th>Max quantity</th>
            <th>Min quality</th>
            <th>Max quality</th>
            <th>Weight</th>
            <th>Blueprint chance</th>
            <th>Force blueprint</th>
            <th>Actions</th>
          </tr>
        }
        renderRow={(e, i) => (
          <tr key={i} className={rowClass(i === entryIndex)} aria-selected={i === entryIndex} onClick={() => selectEntry(i)} onFocus={() => selectEntry(i)}>
            <td>
              <input
                className="input override-cell"
                aria-label="Description"
                placeholder="item set entries description"
                value={e.name}
                onChange={(ev) => putEntry(i, { name: ev.target.value })}
                {...focusProps(`entry-${crateRow?.id}-${setIndex}-${i}`)}
              />
            </td>
            <NumberCell label="Min quantity" value={e.minQty} step={1} onChange={(v) => putEntry(i, { minQty: v })} />
            <NumberCell label="Max quantity" value={e.maxQty} step={1} onChange={(v) => putEntry(i, { maxQty: v })} />
            <NumberCell label="Min quality" value={e.minQuality} step={0.1} onChange={(v) => putEntry(i, { minQuality: v })} />
            <NumberCell label="Max quality" value={e.maxQuality} step={0.1} onChange={(v) => putEntry(i, { maxQuality: v })} />
            <NumberCell label="Weight" value={e.weight} step={0.1} onChange={(v) => putEntry(i, { weight: v })} />
            <NumberCell label="Blueprint chance" value={e.blueprintChance} step={0.1} onChange={(v) => putEntry(i, { blueprintChance: v })} />
            <FlagCell label="Force blueprint" checked={e.forceBlueprint} onChange={(v) => putEntry(i, { forceBlueprint: v })} />
            <DeleteCell
              title="Delete entry"
              onDelete={() => {
                putEntries(set!.entries.filter((_, j) => j !== i));
                if (entryIndex !== null && entryIndex >= i) setSub({ crate: crateRow!.id, set: setIndex, entry: entryIndex === i ? null : entryIndex - 1 });
              }}
            />
          </tr>
        )}
      />

      <DetailTable
        heading={`Items for entry: ${entry ? entry.name || "(unnamed entry)" : "(select an entry)"}`}
        addLabel="Add Item"
        onAdd={entry ? addItem : null}
        noParentText="Select an entry to manage its items."
        emptyText="No items yet. Add one to list possible drops."
        items={entry?.items ?? null}
        label="Items"
        columns={3}
        header={
          <tr>
            <th>Item</th>
            <th>Weight</th>
            <th>Actions</th>
          </tr>
        }
        renderRow={(it, i) => (
          <tr key={i} className="override-row">
            <td>
              <input
                className="input override-cell crate-class"
                aria-label="Item"
                placeholder="PrimalItemStructure_WaterWell_C"
                aria-invalid={it.item.trim() === ""}
                value={it.item}
                onChange={(e) => putItems(entry!.items.map((x, j) => (j === i ? { ...x, item: e.target.value } : x)))}
                {...focusProps(`item-${crateRow?.id}-${setIndex}-${entryIndex}-${i}`)}
              />
            </td>
            <NumberCell label="Weight" value={it.weight} step={0.1} onChange={(v) => putItems(entry!.items.map((x, j) => (j === i ? { ...x, weight: v } : x)))} />
            <DeleteCell title="Delete item" onDelete={() => putItems(entry!.items.filter((_, j) => j !== i))} />
          </tr>
        )}
      />

      <KeyFooter keys={[CRATE_KEY]} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste supply crate override(s)"
        placeholder={PASTE_PLACEHOLDER}
        tip={`Tip: Supports multiple overrides at once, either full lines with ${CRATE_KEY}= or raw ( ... ) tuples.`}
        onApply={applyPaste}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy supply crate overrides"
          labels={rows.map((r) => (isRaw(r) ? r.stored : r.entry.classString))}
          selected={selected}
          scopes={["selected", "choose", "all"]}
          linesOf={(ix) => valuesOf(ix.map((i) => rows[i])).map((v) => lineOf(CRATE_KEY, v))}
          previewLimit={20}
          exportSpec={{ name: "supply crate overrides", fileName: "SupplyCrateOverrides.txt" }}
          onCopied={flashCopied}
        />
      )}
      <DeleteLineDialog
        title="Delete this supply crate override?"
        open={deletingRow !== undefined}
        line={deletingLine}
        onClose={() => setDeleting(null)}
        onDelete={() => deleting !== null && removeCrate(deleting)}
        note={<p className="muted">Note: Changes apply to Game.ini when you save.</p>}
      >
        {deletingRow && !isRaw(deletingRow) && (
          <>
            <p>Removing this entry will clear the crate override for {deletingRow.entry.classString || "(unnamed crate)"}.</p>
            <p>Item sets: {deletingRow.entry.sets.length}</p>
          </>
        )}
      </DeleteLineDialog>
    </div>
  );
}
