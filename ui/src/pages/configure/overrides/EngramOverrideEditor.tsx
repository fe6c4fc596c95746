import { Plus, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { useIni } from "../IniProvider";
import {
  AUTO_UNLOCK_ALL_KEY,
  editedEngram,
  emptyEngram,
  formatRule,
  formatUnlock,
  mergeEngramPaste,
  ONLY_ALLOW_KEY,
  parseEngramPaste,
  readEngramRows,
  RULE_KEY,
  UNLOCK_KEY,
  writeEngramLists,
  type Engram,
  type EngramRow,
} from "./engram-model";
import { CopyButton, CopyDialog, FilterBox, KeyFooter, PasteButton, PasteDialog, ResetAllButton, ListBody, UnrecognisedCells } from "./list-editor/ListParts";
import { filterRows, isRaw, lineOf, newRowId } from "./list-editor/rows";
import { LIST_SECTION, useFlash, useListEditor, type ListSource } from "./list-editor/useListEditor";
import { EntrySyncButton } from "../sync/EntrySyncButton";
import { engramEntry } from "../sync/entry-members";

const KEYS = [AUTO_UNLOCK_ALL_KEY, ONLY_ALLOW_KEY, RULE_KEY, UNLOCK_KEY];
const writerFor = (onlyAllow: boolean) => (rows: readonly EngramRow[]) => {
  const { rules, unlocks } = writeEngramLists(rows, onlyAllow);
  return [rules, unlocks];
};
const readSource = ([rules, unlocks]: string[][]) => readEngramRows(rules, unlocks);

// Whole numbers from 0; an empty box means unset.
const optionalWhole = (text: string) => (text.trim() === "" ? undefined : Math.max(0, Math.floor(Number(text)) || 0));

function NumberCell({ label, value, disabled, onChange }: { label: string; value: number | undefined; disabled?: boolean; onChange: (n: number | undefined) => void }) {
  return (
    <input
      className="input override-cell override-number"
      aria-label={label}
      type="number"
      min={0}
      step={1}
      disabled={disabled}
      value={value ?? ""}
      onChange={(e) => onChange(optionalWhole(e.target.value))}
    />
  );
}

export function EngramOverrideEditor() {
  const ini = useIni();
  const autoAll = ini.getBooleanSetting("Game", LIST_SECTION, AUTO_UNLOCK_ALL_KEY);
  const onlyAllow = ini.getBooleanSetting("Game", LIST_SECTION, ONLY_ALLOW_KEY);
  const source: ListSource<EngramRow> = { keys: [RULE_KEY, UNLOCK_KEY], read: readSource, write: writerFor(onlyAllow) };
  const list = useListEditor(source);
  const [filter, setFilter] = useState("");
  const [pasteOpen, setPasteOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [copied, flashCopied] = useFlash(900);
  const [withFlags, setWithFlags] = useState(true);
  const [withRules, setWithRules] = useState(true);
  const [withUnlocks, setWithUnlocks] = useState(true);
  const { rows } = list;
  const shown = useMemo(() => filterRows<Engram>(rows, filter, (e) => e.className), [rows, filter]);

  const change = (index: number, entry: Engram) => list.setRows(rows.map((r, i) => (i === index ? editedEngram(r, entry) : r)));
  const remove = (index: number) => list.setRows(rows.filter((_, i) => i !== index));
  const setOnlyAllow = (on: boolean) => {
    ini.updateSetting("Game", LIST_SECTION, ONLY_ALLOW_KEY, on ? "True" : "False");
    list.setRows(rows, { write: writerFor(on) });
  };

  const copyLines = (indexes: readonly number[]) => {
    const picked = indexes.map((i) => rows[i]);
    const { rules, unlocks } = writeEngramLists(picked, onlyAllow);
    return [
      ...(withFlags ? [`${AUTO_UNLOCK_ALL_KEY}=${autoAll ? "True" : "False"}`, `${ONLY_ALLOW_KEY}=${onlyAllow ? "True" : "False"}`] : []),
      ...(withRules ? rules.map((v) => lineOf(RULE_KEY, v)) : []),
      ...(withUnlocks ? unlocks.map((v) => lineOf(UNLOCK_KEY, v)) : []),
    ];
  };

  return (
    <div className="override-editor" data-setting-id="engramOverrides">
      <div className="override-flags">
        <label className="override-check">
          <input type="checkbox" data-setting-id="auto-unlock-all" checked={autoAll} onChange={(e) => ini.updateSetting("Game", LIST_SECTION, AUTO_UNLOCK_ALL_KEY, e.target.checked ? "True" : "False")} />
          Auto-unlock all Engrams
        </label>
        <label className="override-check">
          <input type="checkbox" data-setting-id="only-allow" checked={onlyAllow} onChange={(e) => setOnlyAllow(e.target.checked)} />
          Only allow specified Engrams
        </label>
      </div>
      <p className="muted">When only allowing specified engrams is enabled, only engrams listed here are available; any others are hidden by the game.</p>
      <p className="muted">Define per-engram visibility, cost, and requirements. Writes to Game.ini.</p>
      <div className="override-toolbar">
        <FilterBox value={filter} onChange={setFilter} placeholder="Search engrams..." />
        <button className="button" onClick={() => list.setRows([...rows, { id: newRowId(), entry: emptyEngram(), stored: null, storedLines: {} }])}>
          <Plus size={14} /> Add Engram
        </button>
        <CopyButton
          copied={copied}
          onClick={() => {
            setWithFlags(true);
            setWithRules(true);
            setWithUnlocks(true);
            setCopyOpen(true);
          }}
        />
        <PasteButton label=" Paste INI Lines" onClick={() => setPasteOpen(true)} />
        <ResetAllButton title="Reset All Engram Overrides?" count={rows.length} noun="engram" onReset={() => list.setRows([], { selected: null })} />
      </div>
      <ListBody
          emptyText="No engrams. Add one to begin."
          total={rows.length}
          label="Engram overrides"
          items={shown}
          columns={8}
          header={
            <tr>
              <th>Name (EngramClassName)</th>
              <th>Level</th>
              <th>Cost</th>
              <th>Hidden</th>
              <th>Remove Prereqs</th>
              <th>Autounlock</th>
              <th>Auto Unlock Level</th>
              <th>Actions</th>
            </tr>
          }
          renderRow={({ row, index }) => {
            if (isRaw(row))
              return (
                <tr key={row.id} className="override-row">
                  <UnrecognisedCells line={lineOf(row.key, row.stored)} columns={8} onDelete={() => remove(index)} />
                </tr>
              );
            const e = row.entry;
            const put = (c: Partial<Engram>) => change(index, { ...e, ...c });
            return (
              <tr key={row.id} className={index === list.selected ? "override-row selected" : "override-row"} aria-selected={index === list.selected} onClick={() => list.select(index)}>
                <td>
                  <input className="input override-cell" aria-label="Engram class" placeholder="EngramEntry_StoneHatchet_C" value={e.className} onChange={(ev) => put({ className: ev.target.value })} />
                </td>
                <td>
                  <NumberCell label="Level" value={e.level} onChange={(n) => put({ level: n })} />
                </td>
                <td>
                  <NumberCell label="Cost" value={e.cost} onChange={(n) => put({ cost: n })} />
                </td>
                <td>
                  <input type="checkbox" aria-label="Hidden" checked={e.hidden} onChange={(ev) => put({ hidden: ev.target.checked })} />
                </td>
                <td>
                  <input type="checkbox" aria-label="Remove Prereqs" checked={e.removePrereq} onChange={(ev) => put({ removePrereq: ev.target.checked })} />
                </td>
                <td>
                  <input type="checkbox" aria-label="Autounlock" checked={e.autoUnlock} onChange={(ev) => put({ autoUnlock: ev.target.checked })} />
                </td>
                <td>
                  <NumberCell label="Auto Unlock Level" value={e.autoUnlockLevel} disabled={!e.autoUnlock} onChange={(n) => put({ autoUnlockLevel: n })} />
                </td>
                <td className="override-actions">
                  <EntrySyncButton member="engram" entry={engramEntry(e.className, RULE_KEY, (row as EngramRow).storedLines?.rule ?? formatRule(e, onlyAllow), UNLOCK_KEY, (row as EngramRow).storedLines?.unlock ?? formatUnlock(e))} />
                  <button className="button button-ghost icon-button" aria-label="Remove engram" title="Remove" onClick={() => remove(index)}>
                    <Trash2 size={14} />
                  </button>
                </td>
              </tr>
            );
          }}
        />
      <KeyFooter keys={KEYS} />
      <PasteDialog
        open={pasteOpen}
        onOpenChange={setPasteOpen}
        title="Paste Engram Overrides"
        placeholder={'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_StoneHatchet_C",EngramHidden=False)'}
        tip="Paste lines like OverrideNamedEngramEntries=(...) and EngramEntryAutoUnlocks=(...), optionally the flags bAutoUnlockAllEngrams and bOnlyAllowSpecifiedEngrams."
        onApply={(text) => {
          const paste = parseEngramPaste(text);
          if (paste.rules.length + paste.unlocks.length + paste.flags.length === 0) return false;
          let only = onlyAllow;
          for (const f of paste.flags) {
            ini.updateSetting("Game", LIST_SECTION, f.key, f.value);
            if (f.key === ONLY_ALLOW_KEY) only = f.value === "True";
          }
          list.setRows(mergeEngramPaste(rows, paste), { write: writerFor(only) });
          return true;
        }}
      />
      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy engram overrides"
          labels={rows.map((r) => (r.entry === null ? r.stored : r.entry.className))}
          selected={list.selected}
          scopes={["selected", "choose", "all"]}
          linesOf={copyLines}
          previewLimit={50}
          exportSpec={{ name: "engram overrides", fileName: "EngramOverrides.txt" }}
          onCopied={flashCopied}
        >
          <div className="override-flags">
            <label className="override-check">
              <input type="checkbox" checked={withFlags} onChange={(e) => setWithFlags(e.target.checked)} /> Include Flags
            </label>
            <label className="override-check">
              <input type="checkbox" checked={withRules} onChange={(e) => setWithRules(e.target.checked)} /> Include Named Overrides
            </label>
            <label className="override-check">
              <input type="checkbox" checked={withUnlocks} onChange={(e) => setWithUnlocks(e.target.checked)} /> Include Auto Unlocks
            </label>
          </div>
        </CopyDialog>
      )}
    </div>
  );
}
