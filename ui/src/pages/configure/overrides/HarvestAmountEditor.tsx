import { Plus, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { HARVEST_KEY, HARVEST_SLIDER_MAX, harvestCodec, parseHarvestPaste, sliderPosition, type HarvestAmount } from "./harvest-codec";
import { CopyButton, CopyDialog, CopyLineButton, FilterBox, KeyFooter, ListBody, PasteButton, PasteDialog, ResetAllButton, UnrecognisedCells } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, linesAt, mergeEntries, rowLine, type EntryRow } from "./list-editor/rows";
import { singleKeySource, useFlash, useListEditor } from "./list-editor/useListEditor";
import "./overrides.css";
import "./harvest.css";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";

const source = singleKeySource(harvestCodec);

// The per-resource harvest amount multipliers of the Environment tab.
export function HarvestAmountEditor() {
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [copied, flashCopied] = useFlash(900);
  const { rows } = list;
  const shown = useMemo(() => filterRows(rows, filter, (e) => e.className), [rows, filter]);
  const change = (index: number, entry: HarvestAmount) => list.setRows(rows.map((r, i) => (i === index ? editedRow(r as EntryRow<HarvestAmount>, entry) : r)));
  const remove = (index: number) => list.setRows(rows.filter((_, i) => i !== index));

  return (
    <div className="override-editor" data-setting-id="harvestAmountClassMultipliers">
      <div className="override-toolbar">
        <button className="button" onClick={() => list.setRows([...rows, entryRow({ className: "", multiplier: 1 })])}>
          <Plus size={14} /> Add Resource
        </button>
        <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
        <PasteButton label="Paste INI Lines" onClick={() => setPasteOpen(true)} />
        <ResetAllButton title="Reset All Harvest Amount Multipliers?" count={rows.length} noun="resource" onReset={() => list.setRows([], { selected: null })} />
        <FilterBox value={filter} onChange={setFilter} placeholder="Search resources..." />
      </div>
      <ListBody
        emptyText="No entries. Add one to begin."
        total={rows.length}
        label="Harvest amount multipliers"
        items={shown}
        columns={3}
        header={
          <tr>
            <th>Name (ClassName)</th>
            <th>Multiplier</th>
            <th>Actions</th>
          </tr>
        }
        renderRow={({ row, index }) => (
          <tr key={row.id} className="override-row">
            {isRaw(row) ? (
              <UnrecognisedCells line={lineOf(HARVEST_KEY, row.stored)} columns={3} onDelete={() => remove(index)} />
            ) : (
              <>
                <td>
                  <input
                    className="input override-cell"
                    aria-label="Resource class"
                    placeholder="PrimalItemResource_Thatch_C"
                    aria-invalid={row.entry.className.trim() === ""}
                    value={row.entry.className}
                    onChange={(e) => change(index, { ...row.entry, className: e.target.value })}
                  />
                </td>
                <td>
                  <div className="harvest-multiplier">
                    <input
                      type="range"
                      className="slider"
                      aria-label="Multiplier slider"
                      min={0}
                      max={HARVEST_SLIDER_MAX}
                      step={0.1}
                      value={sliderPosition(row.entry.multiplier)}
                      onChange={(e) => change(index, { ...row.entry, multiplier: Number(e.target.value) })}
                    />
                    <input
                      className="input override-cell override-number"
                      aria-label="Multiplier"
                      type="number"
                      min={0}
                      step={0.1}
                      value={row.entry.multiplier}
                      onChange={(e) => change(index, { ...row.entry, multiplier: e.target.value === "" ? 0 : Number(e.target.value) })}
                    />
                  </div>
                </td>
                <td className="override-actions">
                  <CopyLineButton line={rowLine(harvestCodec, row) ?? ""} label="Copy INI line" />
                  <EntrySyncButton member="harvestAmount" entry={rowEntry("harvestAmount", harvestCodec, row)} />
                  <button className="button button-ghost icon-button" aria-label="Delete harvest amount multiplier" title="Delete" onClick={() => remove(index)}>
                    <Trash2 size={14} />
                  </button>
                </td>
              </>
            )}
          </tr>
        )}
      />
      <KeyFooter keys={[HARVEST_KEY]} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title={`Paste ${HARVEST_KEY} lines`}
        placeholder={`${HARVEST_KEY}=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)`}
        onApply={(text) => {
          const pasted = parseHarvestPaste(text);
          if (pasted.length === 0) return false;
          list.setRows(mergeEntries(rows, pasted, harvestCodec.mergeKey));
          return true;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy Harvest Amount Multipliers"
          labels={rows.map((r) => (isRaw(r) ? r.stored : r.entry.className))}
          selected={null}
          scopes={["all", "choose"]}
          linesOf={(ix) => linesAt(harvestCodec, rows, ix)}
          previewLimit={50}
          exportSpec={{ name: "harvest amount multipliers", fileName: "HarvestAmountMultipliers.txt" }}
          onCopied={flashCopied}
        />
      )}
    </div>
  );
}
