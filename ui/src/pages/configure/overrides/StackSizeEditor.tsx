import { Plus, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { SliderField, useSettingBinding } from "../fields";
import { parseStackPaste, STACK_KEY, stackCodec, type StackSize } from "./codecs";
import { CopyButton, CopyDialog, CopyLineButton, FilterBox, KeyFooter, PasteButton, PasteDialog, ResetAllButton, ListBody, UnrecognisedCells } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, mergeEntries, linesAt, rowLine, type EntryRow } from "./list-editor/rows";
import { useFlash, useListEditor, singleKeySource } from "./list-editor/useListEditor";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";

const source = singleKeySource(stackCodec);

export function StackSizeEditor() {
  const list = useListEditor(source);
  const multiplier = useSettingBinding("itemStackSizeMultiplier");
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [copied, flashCopied] = useFlash(900);
  const { rows } = list;
  const shown = useMemo(() => filterRows(rows, filter, (e) => e.itemClassString), [rows, filter]);
  const change = (index: number, entry: StackSize) => list.setRows(rows.map((r, i) => (i === index ? editedRow(r as EntryRow<StackSize>, entry) : r)));
  const remove = (index: number) => list.setRows(rows.filter((_, i) => i !== index));

  return (
    <div className="override-editor" data-setting-id="stackSizeOverrides">
      <SliderField
        iniSetting={multiplier}
        id="itemStackSizeMultiplier"
        label="Item Stack Size Multiplier"
        min={0}
        max={50}
        step={0.1}
        title="Global multiplier for item stack sizes (excludes items with default stack of 1)"
      />
      <div className="override-toolbar">
        <FilterBox value={filter} onChange={setFilter} placeholder="Search items..." />
        <button className="button" onClick={() => list.setRows([...rows, entryRow({ itemClassString: "", maxItemQuantity: 1, ignoreMultiplier: false })])}>
          <Plus size={14} /> Add Item
        </button>
        <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
        <PasteButton onClick={() => setPasteOpen(true)} />
        <ResetAllButton title="Reset All Stack Size Overrides?" count={rows.length} noun="item" onReset={() => list.setRows([], { selected: null })} />
      </div>
      <ListBody
          emptyText="No items. Add one to begin."
          total={rows.length}
          label="Stack size overrides"
          items={shown}
          columns={4}
          header={
            <tr>
              <th>Item (ItemClassString)</th>
              <th>Max Stack</th>
              <th>Ignore Multiplier</th>
              <th>Actions</th>
            </tr>
          }
          renderRow={({ row, index }) => (
            <tr key={row.id} className="override-row">
              {isRaw(row) ? (
                <UnrecognisedCells line={lineOf(STACK_KEY, row.stored)} columns={4} onDelete={() => remove(index)} />
              ) : (
                <>
                  <td>
                    <input
                      className="input override-cell"
                      aria-label="Item class"
                      placeholder="PrimalItemResource_Stone_C"
                      aria-invalid={row.entry.itemClassString.trim() === ""}
                      value={row.entry.itemClassString}
                      onChange={(e) => change(index, { ...row.entry, itemClassString: e.target.value })}
                    />
                  </td>
                  <td>
                    <input
                      className="input override-cell override-number"
                      aria-label="Max Stack"
                      type="number"
                      min={1}
                      step={1}
                      aria-invalid={!(row.entry.maxItemQuantity > 0)}
                      value={row.entry.maxItemQuantity}
                      onChange={(e) => change(index, { ...row.entry, maxItemQuantity: e.target.value === "" ? 1 : Number(e.target.value) })}
                    />
                  </td>
                  <td>
                    <input type="checkbox" aria-label="Ignore Multiplier" checked={row.entry.ignoreMultiplier} onChange={(e) => change(index, { ...row.entry, ignoreMultiplier: e.target.checked })} />
                  </td>
                  <td className="override-actions">
                    <CopyLineButton line={rowLine(stackCodec, row) ?? ""} label="Copy INI line" />
                    <EntrySyncButton member="stackSize" entry={rowEntry("stackSize", stackCodec, row)} />
                    <button className="button button-ghost icon-button" aria-label="Delete stack size override" title="Delete" onClick={() => remove(index)}>
                      <Trash2 size={14} />
                    </button>
                  </td>
                </>
              )}
            </tr>
          )}
        />
      <KeyFooter keys={[STACK_KEY]} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste ConfigOverrideItemMaxQuantity lines"
        placeholder='ConfigOverrideItemMaxQuantity=(ItemClassString="PrimalItemAmmo_ArrowTranq_C",Quantity=(MaxItemQuantity=543,bIgnoreMultiplier=True))'
        onApply={(text) => {
          const pasted = parseStackPaste(text);
          if (pasted.length === 0) return false;
          list.setRows(mergeEntries(rows, pasted, stackCodec.mergeKey));
          return true;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy stack size overrides"
          labels={rows.map((r) => (isRaw(r) ? r.stored : r.entry.itemClassString))}
          selected={null}
          scopes={["all", "choose"]}
          linesOf={(ix) => linesAt(stackCodec, rows, ix)}
          previewLimit={50}
          exportSpec={{ name: "stack size overrides", fileName: "StackSizeOverrides.txt" }}
          onCopied={flashCopied}
        />
      )}
    </div>
  );
}
