import { Plus, Trash2 } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { npcReplacementCodec, parseLinesAfterKey, spawnWeightCodec, type NpcReplacement, type SpawnWeight } from "./dino-list-codecs";
import { CopyButton, CopyDialog, FilterBox, ListBody, PasteButton, PasteDialog, UnrecognisedCells, type ExportSpec } from "./list-editor/ListParts";
import { editedRow, entryRow, filterRows, isRaw, lineOf, linesAt, type EntryRow, type ListCodec } from "./list-editor/rows";
import { singleKeySource, useFlash, useListEditor } from "./list-editor/useListEditor";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { rowEntry } from "../sync/row-entry";
import type { MemberId } from "../sync/entry-members";

interface DinoListSpec<E> {
  settingId: string;
  syncMember: MemberId;
  heading: string;
  codec: ListCodec<E>;
  label: string;
  filterPlaceholder: string;
  filterText: (e: E) => string;
  blank: () => E;
  headers: readonly string[];
  cells: (entry: E, change: (entry: E) => void) => ReactNode;
  pasteTitle: string;
  pastePlaceholder: string;
  copyTitle: string;
  checklistLabel: (e: E) => string;
  exportSpec: ExportSpec;
}

// The toolbar of the Dino tab's tables: filter, Paste, Copy and Add Row.
export function DinoToolbar(p: { filter: string; onFilter: (v: string) => void; filterPlaceholder: string; onPaste: () => void; copied: boolean; onCopy: () => void; onAdd: () => void }) {
  return (
    <div className="override-toolbar">
      <FilterBox value={p.filter} onChange={p.onFilter} placeholder={p.filterPlaceholder} />
      <PasteButton onClick={p.onPaste} />
      <CopyButton copied={p.copied} onClick={p.onCopy} />
      <button className="button" onClick={p.onAdd}>
        <Plus size={14} /> Add Row
      </button>
    </div>
  );
}

// A row's actions: the place of the entry sync button and "Remove row".
export function RemoveRowCell({ onRemove, sync }: { onRemove: () => void; sync?: ReactNode }) {
  return (
    <td className="override-actions">
      {sync}
      <button className="button button-ghost icon-button" aria-label="Remove row" title="Remove row" onClick={onRemove}>
        <Trash2 size={14} />
      </button>
    </td>
  );
}

// One single-key table of the Dino tab's customisation: pasted rows are appended, never merged.
function DinoListTable<E>({ spec, source }: { spec: DinoListSpec<E>; source: ReturnType<typeof singleKeySource<E>> }) {
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [copied, flashCopied] = useFlash(1200);
  const { rows } = list;
  const shown = useMemo(() => filterRows(rows, filter, spec.filterText), [rows, filter, spec]);
  const remove = (index: number) => list.setRows(rows.filter((_, i) => i !== index));
  const columns = spec.headers.length + 1;
  return (
    <div className="override-editor" data-setting-id={spec.settingId}>
      <h4 className="panel-subheading">{spec.heading}</h4>
      <DinoToolbar filter={filter} onFilter={setFilter} filterPlaceholder={spec.filterPlaceholder} onPaste={() => setPasteOpen(true)} copied={copied} onCopy={() => setCopyOpen(true)} onAdd={() => list.setRows([...rows, entryRow(spec.blank())])} />
      <ListBody
        emptyText="No entries. Add one to begin."
        total={rows.length}
        label={spec.label}
        items={shown}
        columns={columns}
        header={
          <tr>
            {spec.headers.map((h) => (
              <th key={h}>{h}</th>
            ))}
            <th>Actions</th>
          </tr>
        }
        renderRow={({ row, index }) => (
          <tr key={row.id} className="override-row">
            {isRaw(row) ? (
              <UnrecognisedCells line={lineOf(spec.codec.key, row.stored)} columns={columns} onDelete={() => remove(index)} />
            ) : (
              <>
                {spec.cells(row.entry, (entry) => list.setRows(rows.map((r, i) => (i === index ? editedRow(r as EntryRow<E>, entry) : r))))}
                <RemoveRowCell onRemove={() => remove(index)} sync={<EntrySyncButton member={spec.syncMember} entry={rowEntry(spec.syncMember, spec.codec, row)} />} />
              </>
            )}
          </tr>
        )}
      />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title={spec.pasteTitle}
        placeholder={spec.pastePlaceholder}
        onApply={(text) => {
          const pasted = parseLinesAfterKey(spec.codec, text);
          if (pasted.length === 0) return false;
          list.setRows([...rows, ...pasted.map((e) => entryRow(e))]);
          return true;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title={spec.copyTitle}
          labels={rows.map((r) => (isRaw(r) ? r.stored : spec.checklistLabel(r.entry)))}
          selected={null}
          scopes={["all", "choose"]}
          linesOf={(ix) => linesAt(spec.codec, rows, ix)}
          previewLimit={50}
          exportSpec={spec.exportSpec}
          onCopied={flashCopied}
        />
      )}
    </div>
  );
}

const optionalNumber = (text: string) => {
  const n = text === "" ? undefined : Number(text);
  return n !== undefined && Number.isFinite(n) ? n : undefined;
};

const SPAWN_WEIGHTS: DinoListSpec<SpawnWeight> = {
  settingId: "dinoSpawnWeightMultipliers",
  syncMember: "dinoSpawnWeight",
  heading: "Dino Spawn Weight Multipliers",
  codec: spawnWeightCodec,
  label: "Dino spawn weight multipliers",
  filterPlaceholder: "Filter name tag...",
  filterText: (e) => e.dinoNameTag,
  blank: () => ({ dinoNameTag: "", overrideSpawnLimitPercentage: false }),
  headers: ["Dino Name Tag", "Spawn Weight Multiplier", "Override Spawn Limit", "Spawn Limit Percentage"],
  cells: (e, change) => (
    <>
      <td>
        <input className="input override-cell" aria-label="Dino Name Tag" placeholder="e.g. Rex" value={e.dinoNameTag} onChange={(ev) => change({ ...e, dinoNameTag: ev.target.value })} />
      </td>
      <td>
        <input
          className="input override-cell override-number dino-multiplier"
          aria-label="Spawn Weight Multiplier"
          type="number"
          step={0.1}
          placeholder="1.0"
          value={e.spawnWeightMultiplier ?? ""}
          onChange={(ev) => change({ ...e, spawnWeightMultiplier: optionalNumber(ev.target.value) })}
        />
      </td>
      <td>
        <input type="checkbox" aria-label="Override Spawn Limit" checked={e.overrideSpawnLimitPercentage} onChange={(ev) => change({ ...e, overrideSpawnLimitPercentage: ev.target.checked })} />
      </td>
      <td>
        <input
          className="input override-cell override-number dino-multiplier"
          aria-label="Spawn Limit Percentage"
          type="number"
          step={0.01}
          placeholder="0.25"
          disabled={!e.overrideSpawnLimitPercentage}
          value={e.spawnLimitPercentage ?? ""}
          onChange={(ev) => change({ ...e, spawnLimitPercentage: optionalNumber(ev.target.value) })}
        />
      </td>
    </>
  ),
  pasteTitle: "Paste spawn weight multipliers",
  pastePlaceholder: 'DinoSpawnWeightMultipliers=(DinoNameTag="Bronto",SpawnWeightMultiplier=10.0,OverrideSpawnLimitPercentage=True,SpawnLimitPercentage=0.5)',
  copyTitle: "Copy spawn weight multipliers",
  checklistLabel: (e) => (e.dinoNameTag.trim() === "" ? "(untagged)" : e.dinoNameTag),
  exportSpec: { name: "spawn weight multipliers", fileName: "DinoSpawnWeightMultipliers.txt" },
};

const NPC_REPLACEMENTS: DinoListSpec<NpcReplacement> = {
  settingId: "npcReplacements",
  syncMember: "npcReplacement",
  heading: "NPC Replacements",
  codec: npcReplacementCodec,
  label: "NPC replacements",
  filterPlaceholder: "Filter class name...",
  filterText: (e) => `${e.fromClassName}\n${e.toClassName}`,
  blank: () => ({ fromClassName: "", toClassName: "" }),
  headers: ["From ClassName", "To ClassName"],
  cells: (e, change) => (
    <>
      <td>
        <input className="input override-cell" aria-label="From ClassName" placeholder="e.g. MegaRaptor_Character_BP_C" value={e.fromClassName} onChange={(ev) => change({ ...e, fromClassName: ev.target.value })} />
      </td>
      <td>
        <input className="input override-cell" aria-label="To ClassName" placeholder="e.g. Dodo_Character_BP_C" value={e.toClassName} onChange={(ev) => change({ ...e, toClassName: ev.target.value })} />
      </td>
    </>
  ),
  pasteTitle: "Paste NPC replacements",
  pastePlaceholder: 'NPCReplacements=(FromClassName="MegaRaptor_Character_BP_C",ToClassName="Dodo_Character_BP_C")',
  copyTitle: "Copy NPC replacements",
  checklistLabel: (e) => e.fromClassName,
  exportSpec: { name: "NPC replacements", fileName: "NPCReplacements.txt" },
};

const spawnWeightSource = singleKeySource(spawnWeightCodec);
const npcReplacementSource = singleKeySource(npcReplacementCodec);

export const SpawnWeightTable = () => <DinoListTable spec={SPAWN_WEIGHTS} source={spawnWeightSource} />;
export const NpcReplacementTable = () => <DinoListTable spec={NPC_REPLACEMENTS} source={npcReplacementSource} />;
