import { Plus, Trash2, X } from "lucide-react";
import { useMemo, useState } from "react";
import { DeleteCell } from "./list-editor/cells";
import { DeleteLineDialog } from "./list-editor/DeleteLineDialog";
import { CopyButton, CopyDialog, FilterBox, KeyFooter, ListBody, PasteButton, PasteDialog, ResetAllButton, UnrecognisedCells } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, mergeEntries } from "./list-editor/rows";
import { useFlash, useListEditor, type ListSource } from "./list-editor/useListEditor";
import {
  isSpawnerEntryRow,
  newSpawnEntry,
  parseSpawnerPaste,
  readSpawnerRows,
  reselectSpawner,
  SPAWNER_KEY_LIST,
  SPAWNER_KEYS,
  SPAWNER_TYPES,
  spawnerLine,
  spawnerLinesAt,
  spawnerMergeKey,
  spawnerRowValue,
  writeSpawnerLists,
  type SpawnContainer,
  type SpawnEntry,
  type SpawnerRow,
  type SpawnerType,
} from "./spawner-codec";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { keyedRowEntry } from "../sync/row-entry";
import "./overrides.css";
import "./spawner.css";

const source: ListSource<SpawnerRow> = {
  keys: SPAWNER_KEY_LIST,
  read: readSpawnerRows,
  write: writeSpawnerLists,
  reselect: reselectSpawner,
};

const PASTE_PLACEHOLDER = `${SPAWNER_KEYS.subtract}=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesBeach_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Ptero_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Ptero_Character_BP_C")))`;

// The NPC spawn containers of the Overrides tab: containers of the three keys on the left, the
// selected container's entries on the right.
export function MapSpawnerEditor() {
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [copied, flashCopied] = useFlash(900);
  const { rows, selected } = list;
  const shown = useMemo(() => filterRows(rows, filter, (c) => c.spawner), [rows, filter]);
  const current = selected !== null && isSpawnerEntryRow(rows[selected]) ? rows[selected] : null;

  // An edited container becomes the selected one.
  const change = (index: number, entry: SpawnContainer) => list.setRows(rows.map((r, i) => (i === index && !isRaw(r) ? editedRow(r, entry) : r)), { selected: index });
  const remove = (index: number) => {
    const next = rows.filter((_, i) => i !== index);
    list.setRows(next, { selected: selected === null ? null : selected === index ? null : selected > index ? selected - 1 : selected });
  };
  const addContainer = () => list.setRows([...rows, entryRow<SpawnContainer>({ type: "add", spawner: filter.trim(), entries: [] })], { selected: rows.length });
  const setEntries = (entries: SpawnEntry[]) => current && change(selected!, { ...current.entry, entries });

  const deletingRow = deleting !== null ? rows[deleting] : undefined;
  const deletingLine = deletingRow ? spawnerLine(deletingRow) : null;
  const subtract = current?.entry.type === "subtract";

  return (
    <div className="override-editor" data-setting-id="mapSpawnerOverrides">
      <div className="override-master-detail">
        <div className="override-pane">
          <div className="override-toolbar">
            <FilterBox value={filter} onChange={setFilter} placeholder="Filter by spawner class e.g. DinoSpawnEntriesBeach_C" />
          </div>
          <div className="override-toolbar">
            <button className="button" onClick={addContainer}>
              <Plus size={14} /> Add Container
            </button>
            <PasteButton onClick={() => setPasteOpen(true)} />
            <CopyButton copied={copied} onClick={() => setCopyOpen(true)} />
            <ResetAllButton title="Reset All Map Spawner Overrides?" count={rows.length} noun="spawner" onReset={() => list.setRows([], { selected: null })} />
          </div>
          <ListBody
            emptyText="No containers yet. Add one to configure map spawns."
            total={rows.length}
            label="Map spawn containers"
            items={shown}
            columns={4}
            header={
              <tr>
                <th>Type</th>
                <th>Spawner (NPCSpawnEntriesContainerClassString)</th>
                <th>Entries</th>
                <th>Actions</th>
              </tr>
            }
            renderRow={({ row, index }) => (
              <tr key={row.id} className={index === selected ? "override-row selected" : "override-row"} aria-selected={index === selected} onClick={() => list.select(index)}>
                {isRaw(row) ? (
                  <UnrecognisedCells line={lineOf(row.key, row.stored)} columns={4} onDelete={() => remove(index)} />
                ) : (
                  <>
                    <td>
                      <select
                        className="input spawner-type"
                        aria-label="Type"
                        value={row.entry.type}
                        onFocus={() => list.select(index)}
                        onChange={(e) => change(index, { ...row.entry, type: e.target.value as SpawnerType })}
                      >
                        {SPAWNER_TYPES.map((t) => (
                          <option key={t} value={t}>
                            {t}
                          </option>
                        ))}
                      </select>
                    </td>
                    <td>
                      <input
                        className="input override-cell"
                        aria-label="Spawner"
                        placeholder="DinoSpawnEntriesBeach_C"
                        aria-invalid={row.entry.spawner.trim() === ""}
                        value={row.entry.spawner}
                        onFocus={() => list.select(index)}
                        onChange={(e) => change(index, { ...row.entry, spawner: e.target.value })}
                      />
                    </td>
                    <td>{row.entry.entries.length}</td>
                    <td className="override-actions">
                      <EntrySyncButton member="mapSpawner" entry={keyedRowEntry("mapSpawner", SPAWNER_KEYS[row.entry.type], spawnerRowValue(row))} />
                      <button className="button button-ghost icon-button" aria-label="Delete map spawner container" title="Delete" onClick={() => setDeleting(index)}>
                        <Trash2 size={14} />
                      </button>
                    </td>
                  </>
                )}
              </tr>
            )}
          />
        </div>
        <div className="override-pane">
          <div className="override-toolbar">
            <h4 className="override-editing">Editing: {current ? current.entry.spawner || "(unnamed spawner)" : "(select a container)"}</h4>
            <button className="button" disabled={!current} onClick={() => current && setEntries([...current.entry.entries, newSpawnEntry(current.entry.type)])}>
              <Plus size={14} /> Add Entry
            </button>
          </div>
          {!current ? (
            <p className="muted override-empty">Select a container to add/edit entries.</p>
          ) : current.entry.entries.length === 0 ? (
            <p className="muted override-empty">No entries yet. Add one to define spawns.</p>
          ) : (
            <div className="override-table-box">
              <table className="override-table spawner-entries" aria-label="Spawn entries">
                <thead>
                  <tr>
                    <th>Name</th>
                    <th>Dinos (Entity IDs)</th>
                    <th>Weight</th>
                    <th>Max %</th>
                    <th>Actions</th>
                  </tr>
                </thead>
                <tbody>
                  {current.entry.entries.map((entry, i) => {
                    const put = (patch: Partial<SpawnEntry>) => setEntries(current.entry.entries.map((x, j) => (j === i ? { ...x, ...patch } : x)));
                    const putDinos = (dinos: string[]) => put({ dinos: dinos.length === 0 ? [""] : dinos });
                    return (
                      <tr key={i}>
                        <td>
                          <input className="input override-cell" aria-label="Entry name" placeholder="RexSpawner" disabled={subtract} value={entry.name} onChange={(e) => put({ name: e.target.value })} />
                        </td>
                        <td>
                          <div className="spawner-dinos">
                            {entry.dinos.map((dino, d) => (
                              <div key={d} className="spawner-dino">
                                <input
                                  className="input override-cell"
                                  aria-label="Dino"
                                  placeholder="Rex_Character_BP_C"
                                  aria-invalid={dino.trim() === ""}
                                  value={dino}
                                  onChange={(e) => putDinos(entry.dinos.map((x, k) => (k === d ? e.target.value : x)))}
                                />
                                {entry.dinos.length > 1 && (
                                  <button className="button button-ghost icon-button" aria-label="Remove dino" title="Remove dino" onClick={() => putDinos(entry.dinos.filter((_, k) => k !== d))}>
                                    <X size={14} />
                                  </button>
                                )}
                              </div>
                            ))}
                            <button className="button button-ghost spawner-add-dino" onClick={() => putDinos([...entry.dinos, ""])}>
                              <Plus size={14} /> Add Dino
                            </button>
                          </div>
                        </td>
                        <td>
                          <input
                            className="input override-cell override-number"
                            aria-label="Weight"
                            type="number"
                            min={0}
                            step={0.1}
                            disabled={subtract}
                            value={entry.weight}
                            onChange={(e) => put({ weight: e.target.value === "" ? 0 : Number(e.target.value) })}
                          />
                        </td>
                        <td>
                          <input
                            className="input override-cell override-number"
                            aria-label="Max %"
                            type="number"
                            min={0}
                            max={1}
                            step={0.01}
                            disabled={subtract}
                            value={subtract ? "" : (entry.maxPercentage ?? "")}
                            onChange={(e) => put({ maxPercentage: e.target.value === "" ? undefined : Number(e.target.value) })}
                          />
                        </td>
                        <DeleteCell title="Remove entry" tip="Remove" onDelete={() => setEntries(current.entry.entries.filter((_, j) => j !== i))} />
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          )}
        </div>
      </div>
      <KeyFooter keys={SPAWNER_KEY_LIST} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste map spawner entry(ies)"
        placeholder={PASTE_PLACEHOLDER}
        tip="Tip: Supports multiple entries and all three types (add/subtract/override)."
        onApply={(text) => {
          const pasted = parseSpawnerPaste(text);
          if (pasted.length === 0) return false;
          const next = mergeEntries(rows, pasted, spawnerMergeKey);
          const lastKey = spawnerMergeKey(pasted[pasted.length - 1]);
          const at = next.findIndex((r) => !isRaw(r) && spawnerMergeKey(r.entry) === lastKey);
          list.setRows(next, { selected: at >= 0 ? at : null });
          return true;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy map spawner overrides"
          labels={rows.map((r) => (isRaw(r) ? r.stored : `${r.entry.spawner} (${r.entry.type})`))}
          selected={selected}
          scopes={["selected", "choose", "all"]}
          linesOf={(ix) => spawnerLinesAt(rows, ix)}
          previewLimit={Number.POSITIVE_INFINITY}
          exportSpec={{ name: "map spawner overrides", fileName: "map_spawner_overrides.txt" }}
          onCopied={flashCopied}
        />
      )}
      <DeleteLineDialog open={deletingRow !== undefined} onClose={() => setDeleting(null)} title="Delete this map spawner container?" line={deletingLine} onDelete={() => deleting !== null && remove(deleting)}>
        {isSpawnerEntryRow(deletingRow) && (
          <>
            <p>
              Removing this entry will clear the container for {deletingRow.entry.spawner || "(unnamed spawner)"} ({deletingRow.entry.type}).
            </p>
            <p>Entries: {deletingRow.entry.entries.length}</p>
          </>
        )}
      </DeleteLineDialog>
    </div>
  );
}
