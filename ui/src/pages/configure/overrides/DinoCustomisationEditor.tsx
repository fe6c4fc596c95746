import { useMemo, useState } from "react";
import {
  applyDinoPaste,
  DINO_CLASS_KEYS,
  DINO_MULTIPLIER_KEYS,
  dinoLinesAt,
  editedDinoRow,
  isDinoRaw,
  newDinoRow,
  parseDinoPaste,
  rebuildDinoRows,
  writeDinoLists,
  type DinoClassEntry,
  type DinoClassRow,
  type DinoMultiplier,
  type DinoRow,
} from "./dino-class-model";
import { NPC_REPLACEMENT_KEY, SPAWN_WEIGHT_KEY } from "./dino-list-codecs";
import { DinoToolbar, NpcReplacementTable, RemoveRowCell, SpawnWeightTable } from "./DinoListTable";
import { CopyDialog, KeyFooter, ListBody, PasteDialog, UnrecognisedCells } from "./list-editor/ListParts";
import { lineOf } from "./list-editor/rows";
import { useFlash, useListEditor, type ListSource } from "./list-editor/useListEditor";
import "./overrides.css";
import "./dino.css";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { dinoClassEntry } from "../sync/entry-members";

const dinoClassSource: ListSource<DinoRow> = {
  keys: DINO_CLASS_KEYS,
  read: (values) => rebuildDinoRows(values),
  reread: (values, previous) => rebuildDinoRows(values, previous),
  write: writeDinoLists,
};

const MULTIPLIER_COLUMNS: Record<DinoMultiplier, string> = {
  wildDamage: "Damage Multiplier (Wild)",
  wildResistance: "Resistance Multiplier (Wild)",
  tamedDamage: "Damage Multiplier (Tamed)",
  tamedResistance: "Resistance Multiplier (Tamed)",
  tamedSpeed: "Speed Multiplier (Tamed)",
  tamedStamina: "Stamina Multiplier (Tamed)",
};
const DINO_COLUMNS = 4 + DINO_MULTIPLIER_KEYS.length;

// The per-class table of the Dino tab's customisation: taming and breeding permissions and six
// multipliers per creature class.
function DinoClassTable() {
  const list = useListEditor(dinoClassSource);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [notUnderstood, setNotUnderstood] = useState<string[]>([]);
  const [copyOpen, setCopyOpen] = useState(false);
  const [copied, flashCopied] = useFlash(1200);
  const { rows } = list;
  const shown = useMemo(() => {
    const f = filter.trim().toLowerCase();
    const all = rows.map((row, index) => ({ row, index }));
    return f ? all.filter(({ row }) => (isDinoRaw(row) ? row.stored : row.entry.className).toLowerCase().includes(f)) : all;
  }, [rows, filter]);
  const change = (index: number, entry: DinoClassEntry) => list.setRows(rows.map((r, i) => (i === index ? editedDinoRow(r as DinoClassRow, entry) : r)));
  const remove = (index: number) => list.setRows(rows.filter((_, i) => i !== index));
  const openPaste = (open: boolean) => {
    setPasteOpen(open);
    if (!open) setNotUnderstood([]);
  };

  return (
    <div className="override-editor" data-setting-id="dinoClassCustomisation">
      <h4 className="panel-subheading">Per-Class Customisation</h4>
      <DinoToolbar filter={filter} onFilter={setFilter} filterPlaceholder="Filter class name..." onPaste={() => openPaste(true)} copied={copied} onCopy={() => setCopyOpen(true)} onAdd={() => list.setRows([...rows, newDinoRow()])} />
      <ListBody
        emptyText="No entries. Add one to begin."
        total={rows.length}
        label="Per-class customisation"
        items={shown}
        columns={DINO_COLUMNS}
        header={
          <tr>
            <th>Class (ClassName)</th>
            <th>Tameable</th>
            <th>Breedable</th>
            {DINO_MULTIPLIER_KEYS.map(([, field]) => (
              <th key={field}>{MULTIPLIER_COLUMNS[field]}</th>
            ))}
            <th>Actions</th>
          </tr>
        }
        renderRow={({ row, index }) => (
          <tr key={row.id} className="override-row">
            {isDinoRaw(row) ? (
              <UnrecognisedCells line={lineOf(row.key, row.stored)} columns={DINO_COLUMNS} onDelete={() => remove(index)} />
            ) : (
              <>
                <td>
                  <input
                    className="input override-cell dino-class-cell"
                    aria-label="Class"
                    placeholder="e.g. Rex_Character_BP_C"
                    value={row.entry.className}
                    onChange={(e) => change(index, { ...row.entry, className: e.target.value })}
                  />
                </td>
                <td>
                  <input type="checkbox" aria-label="Tameable" checked={row.entry.tameable} onChange={(e) => change(index, { ...row.entry, tameable: e.target.checked })} />
                </td>
                <td>
                  <input type="checkbox" aria-label="Breedable" checked={row.entry.breedable} onChange={(e) => change(index, { ...row.entry, breedable: e.target.checked })} />
                </td>
                {DINO_MULTIPLIER_KEYS.map(([, field]) => (
                  <td key={field}>
                    <input
                      className="input override-cell override-number dino-multiplier"
                      aria-label={MULTIPLIER_COLUMNS[field]}
                      type="number"
                      step={0.1}
                      placeholder="1.0"
                      value={row.entry[field] ?? ""}
                      onChange={(e) => {
                        const n = e.target.value === "" ? undefined : Number(e.target.value);
                        change(index, { ...row.entry, [field]: n !== undefined && Number.isFinite(n) ? n : undefined });
                      }}
                    />
                  </td>
                ))}
                <RemoveRowCell onRemove={() => remove(index)} sync={<EntrySyncButton member="dinoClass" entry={dinoClassEntry(row.entry)} />} />
              </>
            )}
          </tr>
        )}
      />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={openPaste}
        title="Paste dino class customisation"
        placeholder={'PreventDinoTameClassNames="Rex_Character_BP_C"\nDinoClassDamageMultipliers=(ClassName="Raptor_Character_BP_C",Multiplier=2.0)'}
        tip={
          notUnderstood.length > 0 && (
            <span className="dino-not-understood" role="alert">
              Not understood:
              {notUnderstood.map((l, i) => (
                <code key={i}>{l}</code>
              ))}
            </span>
          )
        }
        onApply={(text) => {
          const paste = parseDinoPaste(text);
          if (paste.classes.length > 0) list.setRows(applyDinoPaste(rows, paste));
          setNotUnderstood(paste.notUnderstood);
          return paste.notUnderstood.length === 0;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy dino class customisation"
          labels={rows.map((r) => (isDinoRaw(r) ? r.stored : r.entry.className))}
          selected={null}
          scopes={["all", "choose"]}
          linesOf={(ix) => dinoLinesAt(rows, ix)}
          previewLimit={50}
          exportSpec={{ name: "dino class customisation", fileName: "DinoClassCustomisation.txt" }}
          onCopied={flashCopied}
        />
      )}
    </div>
  );
}

export function DinoCustomisationEditor() {
  return (
    <div className="dino-customisation">
      <p className="muted">
        Define per-creature taming/breeding permissions and damage/resistance multipliers by class, adjust global spawn weights by name tag, and set NPC replacement rules. Writes to Game.ini under
        ShooterGameMode.
      </p>
      <DinoClassTable />
      <SpawnWeightTable />
      <NpcReplacementTable />
      <KeyFooter keys={[...DINO_CLASS_KEYS, SPAWN_WEIGHT_KEY, NPC_REPLACEMENT_KEY]} />
    </div>
  );
}
