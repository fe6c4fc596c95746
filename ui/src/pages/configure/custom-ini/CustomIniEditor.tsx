import { Plus, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { notifySuccess } from "../../../controls/toast";
import { fileOf, FILE_NAMES, type IniContent, type IniFileType } from "../ini-model";
import { useIni } from "../IniProvider";
import { CopyButton, CopyDialog, PasteButton, PasteDialog } from "../overrides/list-editor/ListParts";
import { useFlash } from "../overrides/list-editor/useListEditor";
import type { CustomSync } from "../sections";
import {
  addSectionWrite,
  copyLines,
  CUSTOM_GAME_SPEC,
  CUSTOM_GUS_SPEC,
  deleteSectionText,
  findListed,
  hiddenSectionsText,
  isHiddenSection,
  keyAddress,
  listedSections,
  moreValuesText,
  nextKeyName,
  parsePastedSections,
  renameKeyWrites,
  sectionAddress,
  withFirstValue,
  type KeyWrite,
} from "./custom-ini-model";
import { KeySyncButton } from "./KeySyncButton";
import "./custom-ini.css";

const VALUE_COMMIT_MS = 250;
const PASTE_PLACEHOLDER = "[MySection]\nKeyA=Value\nKeyB=123";

// One key row: the name and the first value are edited in place; the key's further values are
// shown and kept.
function KeyRow({ file, section, name, values, onWrite }: { file: IniFileType; section: string; name: string; values: readonly string[]; onWrite: (w: KeyWrite[]) => void }) {
  const ini = useIni();
  const first = values[0] ?? "";
  const [keyText, setKeyText] = useState(name);
  const [valueText, setValueText] = useState(first);
  const committed = useRef(first);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestValues = useRef(values);
  latestValues.current = values;

  // A value changed elsewhere (a paste, a reload) replaces the local text.
  useEffect(() => {
    if (first !== committed.current) {
      committed.current = first;
      setValueText(first);
    }
  }, [first]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const commitValue = (text: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (text === committed.current) return;
    committed.current = text;
    ini.updateMultipleKeys(file, section, name, withFirstValue(latestValues.current, text));
  };
  const typeValue = (text: string) => {
    setValueText(text);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => commitValue(text), VALUE_COMMIT_MS);
  };
  const commitName = () => {
    const writes = renameKeyWrites(sectionSettings(ini.iniContent, file, section), name, keyText);
    if (writes.length === 0) setKeyText(name);
    else onWrite(writes);
  };
  const nameKeys = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") e.currentTarget.blur();
    else if (e.key === "Escape") {
      e.stopPropagation();
      setKeyText(name);
    }
  };
  const more = moreValuesText(values);

  return (
    <tr data-setting-id={keyAddress(file, section, name)}>
      <td>
        <input className="input custom-ini-input" aria-label={`Key name ${name}`} value={keyText} onChange={(e) => setKeyText(e.target.value)} onBlur={commitName} onKeyDown={nameKeys} />
      </td>
      <td>
        <input className="input custom-ini-input" aria-label={`Value of ${name}`} value={valueText} onChange={(e) => typeValue(e.target.value)} onBlur={() => commitValue(valueText)} />
        {more && <div className="muted small custom-ini-more" title={values.slice(1).join("\n")}>{more}</div>}
      </td>
      <td className="custom-ini-actions">
        <KeySyncButton file={file} section={section} keyName={name} values={values} />
        <button type="button" className="button button-ghost icon-button" aria-label={`Delete key ${name}`} title="Delete key" onClick={() => ini.updateMultipleKeys(file, section, name, [])}>
          <Trash2 size={14} />
        </button>
      </td>
    </tr>
  );
}

function sectionSettings(content: IniContent, file: IniFileType, section: string): Record<string, string[]> {
  return findListed(fileOf(content, file)?.sections ?? [], section)?.settings ?? {};
}

// Every section of one INI file that the catalogue's panels do not edit, as a key/value table.
function CustomIniEditor({ spec }: { spec: CustomSync }) {
  const ini = useIni();
  const file = spec.fileType;
  const hidden = spec.excludedSections;
  const sections = useMemo(() => listedSections(fileOf(ini.iniContent, file), hidden), [ini.iniContent, file, hidden]);
  const [selectedName, setSelectedName] = useState<string | null>(null);
  const [newSection, setNewSection] = useState("");
  const [copyOpen, setCopyOpen] = useState(false);
  const [pasteOpen, setPasteOpen] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [copied, flashCopied] = useFlash(900);
  const selected = findListed(sections, selectedName);

  // A selected section that went away (deleted, or gone after a reload) is no longer selected.
  useEffect(() => {
    if (selectedName !== null && !selected) setSelectedName(null);
  }, [selectedName, selected]);

  const writeAll = (section: string, writes: readonly KeyWrite[]) => writes.forEach((w) => ini.updateMultipleKeys(file, section, w.key, w.values));

  const addSection = () => {
    const add = addSectionWrite(newSection, sections, hidden);
    if (!add) return;
    writeAll(add.section, [add.write]);
    setSelectedName(add.section);
    setNewSection("");
  };
  const addKey = () => {
    if (!selected) return;
    writeAll(selected.name, [{ key: nextKeyName(Object.keys(selected.settings)), values: [""] }]);
  };
  const paste = (text: string): boolean => {
    const parsed = parsePastedSections(text);
    if (!parsed.hasHeader) {
      toast.error("Paste requires section header", { description: "Include [Section] header with keys and values." });
      return false;
    }
    for (const s of parsed.sections) writeAll(s.name, s.keys);
    const shown = parsed.sections.find((s) => !isHiddenSection(s.name, hidden));
    if (shown) setSelectedName(shown.name);
    notifySuccess(`Pasted ${parsed.sections.length} ${parsed.sections.length === 1 ? "section" : "sections"}`);
    return true;
  };
  const removeSection = (name: string) => {
    ini.deleteSection(file, name);
    if (selectedName !== null && selectedName.toLowerCase() === name.toLowerCase()) setSelectedName(null);
  };
  const fileName = FILE_NAMES[file];

  return (
    <div className="custom-ini-editor" data-testid={`custom-ini-${file}`}>
      <div className="custom-ini-column">
        <div className="custom-ini-add">
          <input
            className="input"
            placeholder="/Script/MyMod.Custom"
            aria-label={`New section of ${fileName}`}
            value={newSection}
            onChange={(e) => setNewSection(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addSection();
              }
            }}
          />
          <button type="button" className="button" onClick={addSection}>
            <Plus size={14} /> Add
          </button>
        </div>
        <div className="custom-ini-toolbar">
          <CopyButton copied={copied} disabled={sections.length === 0} onClick={() => setCopyOpen(true)} />
          <PasteButton onClick={() => setPasteOpen(true)} />
        </div>
        {sections.length === 0 ? (
          <p className="muted custom-ini-empty">No custom sections yet.</p>
        ) : (
          <table className="override-table custom-ini-table" aria-label={`${fileName} sections`}>
            <thead>
              <tr>
                <th>Section</th>
                <th>Keys</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {sections.map((s) => {
                const isSelected = selected?.name === s.name;
                return (
                  <tr key={s.name} data-setting-id={sectionAddress(file, s.name)} data-state={isSelected ? "selected" : undefined} className="custom-ini-section-row" onClick={() => setSelectedName(s.name)}>
                    <td>
                      <button type="button" className="custom-ini-section-name" aria-pressed={isSelected} onClick={() => setSelectedName(s.name)}>
                        {s.name}
                      </button>
                    </td>
                    <td>{Object.keys(s.settings).length}</td>
                    <td className="custom-ini-actions">
                      <button
                        type="button"
                        className="button button-ghost icon-button"
                        aria-label={`Delete section ${s.name}`}
                        title="Delete section"
                        onClick={(e) => {
                          e.stopPropagation();
                          setDeleting(s.name);
                        }}
                      >
                        <Trash2 size={14} />
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <p className="muted small">{hiddenSectionsText(hidden)}</p>
      </div>

      <div className="custom-ini-column">
        <div className="custom-ini-keys-head">
          <span className="custom-ini-editing">Editing: {selected ? selected.name : "(select a section)"}</span>
          <button type="button" className="button button-ghost" disabled={!selected} onClick={addKey}>
            <Plus size={14} /> Add Key
          </button>
        </div>
        {!selected ? (
          <p className="muted custom-ini-empty">Select a section to edit keys.</p>
        ) : Object.keys(selected.settings).length === 0 ? (
          <p className="muted custom-ini-empty">No keys yet. Add one to get started.</p>
        ) : (
          <table className="override-table custom-ini-table" aria-label={`Keys of ${selected.name}`}>
            <thead>
              <tr>
                <th>Key</th>
                <th>Value</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {Object.entries(selected.settings).map(([key, values]) => (
                <KeyRow key={key} file={file} section={selected.name} name={key} values={values} onWrite={(w) => writeAll(selected.name, w)} />
              ))}
            </tbody>
          </table>
        )}
      </div>

      {copyOpen && (
        <CopyDialog
          open
          onOpenChange={setCopyOpen}
          title="Copy sections"
          labels={sections.map((s) => s.name)}
          selected={selected ? sections.indexOf(selected) : null}
          scopes={["selected", "choose", "all"]}
          linesOf={(indexes) => copyLines(indexes.map((i) => sections[i]))}
          previewLimit={20}
          emptyWarning={["Nothing to copy", "Select one or more sections."]}
          onCopied={flashCopied}
        />
      )}
      <PasteDialog open={pasteOpen} onOpenChange={setPasteOpen} title="Paste full INI section(s)" placeholder={PASTE_PLACEHOLDER} tip="Requires [Section] header. Supports multiple sections." onApply={paste} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete section?"
        description={deleting === null ? "" : deleteSectionText(file, deleting)}
        actionLabel="Delete"
        destructive
        onConfirm={() => {
          if (deleting !== null) removeSection(deleting);
        }}
      />
    </div>
  );
}

export const CustomGameUserSettingsEditor = () => <CustomIniEditor spec={CUSTOM_GUS_SPEC} />;
export const CustomGameIniEditor = () => <CustomIniEditor spec={CUSTOM_GAME_SPEC} />;
