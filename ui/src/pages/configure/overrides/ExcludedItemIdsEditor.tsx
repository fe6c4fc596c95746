import { Plus, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { Modal } from "../../../controls/Modal";
import { EXCLUDED_KEY, excludedCodec, newExcludedIds } from "./codecs";
import { CopyButton, CopyDialog, CopyLineButton, FilterBox, KeyFooter, PasteButton, PasteDialog, ListBody, UnrecognisedCells } from "./list-editor/ListParts";
import { entryRow, filterRows, isRaw, linesAt, rowLine, type ListRow } from "./list-editor/rows";
import { useFlash, useListEditor, singleKeySource } from "./list-editor/useListEditor";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";

type Row = ListRow<string>;
const source = singleKeySource(excludedCodec);
const idsOf = (rows: readonly Row[]) => rows.flatMap((r) => (isRaw(r) ? [] : [r.entry]));

export function ExcludedItemIdsEditor() {
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [newId, setNewId] = useState("");
  const [copied, flashCopied] = useFlash(900);
  const { rows } = list;
  const shown = useMemo(() => filterRows(rows, filter, (id) => id), [rows, filter]);

  const add = () => {
    const id = newId.trim();
    if (!/^\d+$/.test(id)) return;
    if (!idsOf(rows).includes(id)) list.setRows([...rows, entryRow(id)]);
    setNewId("");
    setAddOpen(false);
  };

  return (
    <div className="override-editor" data-setting-id="excludeCrateItemIds">
      <div className="override-toolbar">
        <FilterBox value={filter} onChange={setFilter} placeholder="Search ItemIDs" />
        <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
        <PasteButton onClick={() => setPasteOpen(true)} />
        <button className="button" onClick={() => setAddOpen(true)}>
          <Plus size={14} /> Add ItemID
        </button>
      </div>
      <ListBody
          emptyText="No ItemIDs excluded yet."
          total={rows.length}
          label="Excluded ItemIDs"
          items={shown}
          columns={2}
          header={
            <tr>
              <th>ItemID</th>
              <th>Actions</th>
            </tr>
          }
          renderRow={({ row, index }) => (
            <tr key={row.id} className="override-row">
              {isRaw(row) ? (
                <UnrecognisedCells line={rowLine(excludedCodec, row) ?? ""} columns={2} onDelete={() => list.setRows(rows.filter((_, i) => i !== index))} />
              ) : (
                <>
                  <td>{row.entry}</td>
                  <td className="override-actions">
                    <CopyLineButton line={rowLine(excludedCodec, row) ?? ""} label={`Copy ExcludeItemIndices=${row.entry}`} />
                    <EntrySyncButton member="excludedItem" entry={rowEntry("excludedItem", excludedCodec, row)} />
                    <button className="button button-ghost icon-button" aria-label={`Delete ItemID ${row.entry}`} title="Delete" onClick={() => list.setRows(rows.filter((_, i) => i !== index))}>
                      <Trash2 size={14} />
                    </button>
                  </td>
                </>
              )}
            </tr>
          )}
        />
      <KeyFooter keys={[EXCLUDED_KEY]} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste ExcludeItemIndices lines"
        placeholder={"Paste lines like ExcludeItemIndices=123\nPlain integers also supported (comma/newline separated)."}
        onApply={(text) => {
          const fresh = newExcludedIds(text, idsOf(rows));
          if (fresh.length > 0) list.setRows([...rows, ...fresh.map((id) => entryRow(id))]);
          return true;
        }}
      />
      <Modal
        open={addOpen}
        onOpenChange={setAddOpen}
        title="Add ItemID to exclude"
        footer={
          <>
            <button className="button button-ghost" onClick={() => setAddOpen(false)}>
              Cancel
            </button>
            <button className="button" disabled={!/^\d+$/.test(newId.trim())} onClick={add}>
              Add
            </button>
          </>
        }
      >
        <input
          className="input"
          aria-label="ItemID"
          autoFocus
          inputMode="numeric"
          placeholder="e.g. 12345"
          value={newId}
          onChange={(e) => setNewId(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && add()}
          aria-describedby="exclude-id-hint"
        />
        <p id="exclude-id-hint" className="muted">
          Enter an integer ItemID.
        </p>
      </Modal>
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy excluded ItemIDs"
          labels={rows.map((r) => (isRaw(r) ? r.stored : r.entry))}
          selected={null}
          scopes={["choose", "all"]}
          linesOf={(ix) => linesAt(excludedCodec, rows, ix)}
          previewLimit={50}
          exportSpec={{ name: "exclude item indices", fileName: "ExcludeItemIndices.txt" }}
          onCopied={flashCopied}
        />
      )}
    </div>
  );
}
