import { Plus, Trash2 } from "lucide-react";
import { memo, useMemo, useRef, useState } from "react";
import { CRAFTING_KEY, craftingCodec, parseCraftingPaste, type CraftingCost, type CraftingRequirement } from "./codecs";
import { DeleteCell, NumberCell } from "./list-editor/cells";
import { DeleteLineDialog } from "./list-editor/DeleteLineDialog";
import { CopyButton, CopyDialog, FilterBox, KeyFooter, PasteButton, PasteDialog, ResetAllButton, ListBody, UnrecognisedCells } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, mergeEntries, linesAt, rowLine, type EntryRow, type ListRow } from "./list-editor/rows";
import { useFlash, useListEditor, singleKeySource } from "./list-editor/useListEditor";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";

const source = singleKeySource(craftingCodec);
const PLACEHOLDER =
  'ConfigOverrideItemCraftingCosts=(ItemClassString="...",BaseCraftingResourceRequirements=((ResourceItemTypeString="...",BaseResourceRequirement=1,bCraftingRequireExactResourceType=False)))';

interface CraftingRowActs {
  put: (index: number, entry: CraftingCost) => void;
  select: (index: number) => void;
  remove: (index: number) => void;
  askDelete: (index: number) => void;
}

const CraftingRowView = memo(function CraftingRowView({ row, index, selected, act }: { row: ListRow<CraftingCost>; index: number; selected: boolean; act: CraftingRowActs }) {
  return (
    <tr className={selected ? "override-row selected" : "override-row"} aria-selected={selected} onClick={() => act.select(index)}>
      {isRaw(row) ? (
        <UnrecognisedCells line={lineOf(CRAFTING_KEY, row.stored)} columns={3} onDelete={() => act.remove(index)} />
      ) : (
        <>
          <td>
            <input
              className="input override-cell"
              aria-label="Item class"
              aria-invalid={row.entry.itemClassString.trim() === ""}
              value={row.entry.itemClassString}
              onFocus={() => act.select(index)}
              onChange={(e) => act.put(index, { ...row.entry, itemClassString: e.target.value })}
            />
          </td>
          <td>{row.entry.requirements.length}</td>
          <td className="override-actions">
            <EntrySyncButton member="craftingCost" entry={rowEntry("craftingCost", craftingCodec, row)} />
            <button className="button button-ghost icon-button" aria-label="Delete crafting cost override" title="Delete" onClick={() => act.askDelete(index)}>
              <Trash2 size={14} />
            </button>
          </td>
        </>
      )}
    </tr>
  );
});

export function CraftingCostEditor() {
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [newClass, setNewClass] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [copied, flashCopied] = useFlash(900);
  const [pasted, flashPasted] = useFlash(900);
  const { rows, selected } = list;
  const shown = useMemo(() => filterRows(rows, filter, (e) => e.itemClassString), [rows, filter]);
  const current = selected !== null && rows[selected] && !isRaw(rows[selected]) ? (rows[selected] as EntryRow<CraftingCost>) : null;

  const change = (index: number, entry: CraftingCost) => list.setRows(rows.map((r, i) => (i === index ? editedRow(r as EntryRow<CraftingCost>, entry) : r)));
  const remove = (index: number) => {
    const next = rows.filter((_, i) => i !== index);
    list.setRows(next, { selected: selected === null ? null : selected === index ? null : selected > index ? selected - 1 : selected });
  };
  const addItem = () => {
    const cls = newClass.trim() || filter.trim();
    list.setRows([...rows, entryRow({ itemClassString: cls, requirements: [] })], { selected: rows.length });
    setNewClass("");
  };
  const applyPaste = (text: string) => {
    const pastedEntries = parseCraftingPaste(text);
    if (pastedEntries.length === 0) return false;
    const next = mergeEntries(rows, pastedEntries, craftingCodec.mergeKey);
    list.setRows(next, { selected: next.length - 1 });
    flashPasted();
    return true;
  };
  // The list's rows are drawn again only when their own row changes: their actions reach the
  // editor's latest state through this ref instead of closures made anew each time.
  const latest = useRef({ change, remove, select: list.select });
  latest.current = { change, remove, select: list.select };
  const rowActs = useMemo<CraftingRowActs>(
    () => ({
      put: (i, entry) => latest.current.change(i, entry),
      select: (i) => latest.current.select(i),
      remove: (i) => latest.current.remove(i),
      askDelete: (i) => setDeleting(i),
    }),
    [],
  );
  const setRequirements = (reqs: CraftingRequirement[]) => current && change(selected!, { ...current.entry, requirements: reqs });

  const deletingRow = deleting !== null ? rows[deleting] : undefined;
  const deletingLine = deletingRow ? rowLine(craftingCodec, deletingRow) : null;

  return (
    <div className="override-editor" data-setting-id="craftingCostOverrides">
      <div className="override-master-detail">
        <div className="override-pane">
          <div className="override-toolbar">
            <FilterBox value={filter} onChange={setFilter} placeholder="Filter existing items" />
            <PasteButton pasted={pasted} onClick={() => setPasteOpen(true)} />
            <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
            <ResetAllButton title="Reset All Crafting Cost Overrides?" count={rows.length} noun="item" onReset={() => list.setRows([], { selected: null })} />
          </div>
          <div className="override-toolbar">
            <input
              className="input"
              aria-label="New item class (ItemClassString)"
              placeholder="New item class (ItemClassString)"
              value={newClass}
              onChange={(e) => setNewClass(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && addItem()}
            />
            <button className="button" onClick={addItem}>
              <Plus size={14} /> Add Item
            </button>
          </div>
          <ListBody
              emptyText="No items. Add one to begin."
              total={rows.length}
              label="Crafting cost overrides"
              items={shown}
              columns={3}
              header={
                <tr>
                  <th>Item Class</th>
                  <th>Resources</th>
                  <th>Actions</th>
                </tr>
              }
              renderRow={({ row, index }) => <CraftingRowView key={row.id} row={row} index={index} selected={index === selected} act={rowActs} />}
            />
        </div>
        <div className="override-pane">
          <div className="override-toolbar">
            <h4 className="override-editing">
              Editing: {current ? current.entry.itemClassString || "(unnamed item)" : "(select an item)"}
              {current && (current.entry.itemClassString.trim() === "" || current.entry.requirements.length === 0) && <span className="badge badge-yellow">Incomplete</span>}
            </h4>
            <button className="button" disabled={!current} onClick={() => current && setRequirements([...current.entry.requirements, { resourceItemTypeString: "", baseResourceRequirement: 1, exactType: false }])}>
              <Plus size={14} /> Add Resource
            </button>
          </div>
          {!current ? (
            <p className="muted override-empty">Select an item to edit its crafting costs.</p>
          ) : current.entry.requirements.length === 0 ? (
            <p className="muted override-empty">No resources yet. Add one to define crafting costs.</p>
          ) : (
            <table className="override-table" aria-label="Resources">
              <thead>
                <tr>
                  <th>Resource</th>
                  <th>Quantity</th>
                  <th>Require Exact Type</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                {current.entry.requirements.map((r, i) => {
                  const put = (change: Partial<CraftingRequirement>) => setRequirements(current.entry.requirements.map((x, j) => (j === i ? { ...x, ...change } : x)));
                  return (
                    <tr key={i}>
                      <td>
                        <input className="input override-cell" aria-label="Resource" placeholder="PrimalItemResource_Thatch_C" value={r.resourceItemTypeString} onChange={(e) => put({ resourceItemTypeString: e.target.value })} />
                      </td>
                      <NumberCell label="Quantity" value={r.baseResourceRequirement} step={1} onChange={(v) => put({ baseResourceRequirement: v })} />
                      <td>
                        <input type="checkbox" aria-label="Require Exact Type" checked={r.exactType} onChange={(e) => put({ exactType: e.target.checked })} />
                      </td>
                      <DeleteCell title="Remove resource" tip="Remove" onDelete={() => setRequirements(current.entry.requirements.filter((_, j) => j !== i))} />
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </div>
      </div>
      <KeyFooter keys={[CRAFTING_KEY]} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste crafting cost override(s)"
        placeholder={PLACEHOLDER}
        tip="Tip: Supports multiple overrides at once. Paste many lines and they will all be added."
        applyLabel="Add"
        onApply={applyPaste}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy crafting cost overrides"
          labels={rows.map((r) => (isRaw(r) ? r.stored : r.entry.itemClassString))}
          selected={selected}
          scopes={["selected", "choose", "all"]}
          linesOf={(ix) => linesAt(craftingCodec, rows, ix)}
          previewLimit={20}
          exportSpec={{ name: "crafting cost overrides", fileName: "CraftingCostOverrides.txt" }}
          onCopied={flashCopied}
        />
      )}
      <DeleteLineDialog
        open={deletingRow !== undefined}
        onClose={() => setDeleting(null)}
        title="Delete this crafting cost override?"
        line={deletingLine}
        onDelete={() => deleting !== null && remove(deleting)}
        note={<p className="muted">Note: Changes apply to Game.ini when you save.</p>}
      >
        {deletingRow && !isRaw(deletingRow) && (
          <>
            <p>Removing this entry will clear the crafting cost override for {deletingRow.entry.itemClassString || "(unnamed item)"}.</p>
            <p>Resources: {deletingRow.entry.requirements.length}</p>
          </>
        )}
      </DeleteLineDialog>
    </div>
  );
}
