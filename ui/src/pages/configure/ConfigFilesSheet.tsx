import { Copy, X } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { BusyButton, ConfirmDialog } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { errorText } from "../../shell";
import { editsFromText, iniLiveText } from "./config-files";
import { useCommandLineSource } from "./commandline/command-line-source";
import { useIni } from "./IniProvider";
import { fileOf, type IniFileType } from "./ini-model";

// One text the viewer shows and, in edit mode, applies back to the page's working state.
export interface TextSource {
  id: string;
  label: string;
  language: "ini" | "json";
  copyName: string;
  heading: string;
  subtitle: string;
  marker: string;
  liveText: string;
  // The working state this text comes from exists.
  available: boolean;
  // Applying writes the file at once instead of recording edits for the page's save.
  appliesToDisk?: boolean;
  apply: (text: string) => Promise<void>;
}

// The live text is built only while the viewer is open: it is the whole file, and the working copy
// changes with every keystroke in the page's editors.
function useIniSource(file: IniFileType, id: string, subtitle: string, marker: string, open: boolean): TextSource {
  const ini = useIni();
  const name = file === "Game" ? "Game.ini" : "GameUserSettings.ini";
  const working = fileOf(ini.iniContent, file);
  return {
    id,
    label: name,
    language: "ini",
    copyName: name,
    heading: name,
    subtitle,
    marker,
    liveText: open ? iniLiveText(working) : "",
    available: ini.isLoaded,
    apply: async (text) => {
      for (const e of editsFromText(working, text)) ini.updateMultipleKeys(file, e.section, e.key, e.values);
    },
  };
}

// The viewer's tabs in order.
function useTextSources(profileUuid: string | undefined, open: boolean): TextSource[] {
  return [
    useIniSource("GameUserSettings", "gameusersettings", "Server settings, networking, player configuration", "GUS", open),
    useIniSource("Game", "game", "Core gameplay mechanics, rates, rules", "Game", open),
    useCommandLineSource(profileUuid),
  ];
}

// The editor's code is fetched when the viewer first shows a text.
const CodeEditor = lazy(() => import("./CodeEditor"));

interface TabEdit {
  text: string;
  edited: boolean;
  error: string | null;
}

const KEY_HINTS = (
  <span className="muted sheet-keys">
    <kbd>Ctrl+A</kbd> Select all <kbd>Ctrl+C</kbd> Copy
  </span>
);

type Confirm = null | "apply" | "apply-save" | "leave-view" | "leave-close";

export function ConfigFilesSheet({ open, onClose, profileUuid }: { open: boolean; onClose: () => void; profileUuid?: string }) {
  const sources = useTextSources(profileUuid, open);
  const ini = useIni();
  const [mode, setMode] = useState<"view" | "edit">("view");
  const [tab, setTab] = useState(0);
  const [edits, setEdits] = useState<Record<string, TabEdit>>({});
  const [saving, setSaving] = useState(false);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const latestSources = useRef(sources);
  latestSources.current = sources;

  useEffect(() => {
    if (!open) {
      setMode("view");
      setTab(0);
      setEdits({});
      setConfirm(null);
    }
  }, [open]);

  const source = sources[Math.min(tab, sources.length - 1)];
  const edit = (s: TextSource): TabEdit => edits[s.id] ?? { text: s.liveText, edited: false, error: null };
  const anyEdited = sources.some((s) => edit(s).edited);
  const editedCount = sources.filter((s) => edit(s).edited).length;
  const anyAvailable = sources.some((s) => s.available);

  const startEditing = () => {
    setEdits(Object.fromEntries(sources.map((s) => [s.id, { text: s.liveText, edited: false, error: null }])));
    setMode("edit");
  };
  const resetAll = () => setEdits({});

  const applyOne = useCallback(async (s: TextSource, e: TabEdit): Promise<boolean> => {
    try {
      await s.apply(e.text);
      setEdits((all) => ({ ...all, [s.id]: { text: e.text, edited: false, error: null } }));
      return true;
    } catch (err) {
      const text = err instanceof Error && err.message ? err.message : "Failed to parse INI content";
      setEdits((all) => ({ ...all, [s.id]: { ...e, error: text } }));
      return false;
    }
  }, []);

  const applyCurrent = async () => {
    if (await applyOne(source, edit(source))) toast.success("Applied to working state");
  };

  const applyAndSave = async () => {
    setSaving(true);
    try {
      for (const s of latestSources.current) {
        const e = edits[s.id];
        if (!e?.edited) continue;
        if (!(await applyOne(s, e))) {
          toast.error("Fix errors before saving");
          return;
        }
      }
      try {
        await ini.executeSave();
        toast.success("Configuration saved successfully");
      } catch (err) {
        toast.error("Failed to save configuration", { description: errorText(err) });
      }
    } finally {
      setSaving(false);
    }
  };

  // Read at the key press: a press right after typing comes before the effects of that render.
  const canSave = useRef(false);
  canSave.current = anyEdited && !saving;
  useEffect(() => {
    if (!open || mode !== "edit") return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
        e.preventDefault();
        if (canSave.current) setConfirm("apply-save");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, mode]);

  const copy = async () => {
    const text = mode === "edit" ? edit(source).text : source.liveText;
    try {
      await copyText(text);
      toast.success(`${source.copyName} copied to clipboard`);
    } catch {
      toast.error(`Failed to copy ${source.copyName}`);
    }
  };

  const leave = (how: "view" | "close") => {
    if (mode === "edit" && anyEdited) {
      setConfirm(how === "view" ? "leave-view" : "leave-close");
      return;
    }
    setMode("view");
    if (how === "close") onClose();
  };

  const editing = mode === "edit";
  const shown = editing ? edit(source) : { text: source.liveText, edited: false, error: null };
  const tabLabel = (s: TextSource) => {
    if (!editing) return s.label;
    const e = edit(s);
    return e.error ? `${s.label} Error` : e.edited ? `${s.label} Edited` : s.label;
  };

  return (
    <>
      <Modal
        open={open}
        onOpenChange={() => undefined}
        hideClose
        className="config-files-sheet"
        title={editing ? "Configuration Editor" : "Configuration Files Viewer"}
        description={
          editing
            ? "Edit configuration files directly. Apply changes to update the working state, then save to persist to disk."
            : "View your current server configuration in real-time. This shows the live working state including all unsaved changes."
        }
        footer={
          editing ? (
            <div className="sheet-footer">
              <button className="button button-ghost" title="Reset current tab to live state" disabled={!shown.edited && !shown.error} onClick={() => setEdits((all) => {
                const n = { ...all };
                delete n[source.id];
                return n;
              })}>
                Reset
              </button>
              {anyEdited && (
                <span className="badge" data-testid="modified-files">
                  {editedCount} {editedCount === 1 ? "file" : "files"} modified {sources.filter((s) => edit(s).edited).map((s) => s.marker).join(" ")}
                </span>
              )}
              <button className="button" title="Apply current tab changes to working state only" disabled={!shown.edited} onClick={() => setConfirm("apply")}>
                Apply
              </button>
              <BusyButton busy={saving} disabled={!anyEdited} label="Apply & Save" busyLabel="Saving..." onClick={() => setConfirm("apply-save")} />
              <span className="muted sheet-status">Edit mode | Ctrl+S to save all changes</span>
              {KEY_HINTS}
            </div>
          ) : (
            <div className="sheet-footer">
              <span className="muted sheet-status">Live working state | Updates in real-time as configuration changes</span>
              {KEY_HINTS}
            </div>
          )
        }
      >
        <div className="sheet-modes">
          <button className={`button ${editing ? "button-ghost" : ""}`} title="Read-only view of configuration" aria-pressed={!editing} onClick={() => leave("view")}>
            View
          </button>
          <button className={`button ${editing ? "" : "button-ghost"}`} title="Edit configuration files directly" aria-pressed={editing} disabled={!anyAvailable || editing} onClick={startEditing}>
            Edit
          </button>
          <button className="button button-ghost" onClick={() => leave("close")}>
            <X size={14} /> Close
          </button>
        </div>
        {!anyAvailable ? (
          <div className="sheet-empty">
            <p>Loading configuration files...</p>
            <p className="muted">Please wait while we load your server configuration files.</p>
          </div>
        ) : (
          <>
            <div className="tabs" role="tablist" aria-label="Configuration files">
              {sources.map((s, i) => (
                <button key={s.id} role="tab" aria-selected={i === tab} className={`tab ${i === tab ? "tab-active" : ""}`} onClick={() => setTab(i)}>
                  {tabLabel(s)}
                </button>
              ))}
            </div>
            <div className="sheet-tab" role="tabpanel" aria-label={source.heading}>
              <div className="sheet-tab-head">
                <div>
                  <h3>{source.heading}</h3>
                  <p className="muted">{editing ? "Editing — changes apply to working state" : source.subtitle}</p>
                </div>
                <button className="button button-ghost" title="Copy to clipboard" aria-label="Copy to clipboard" onClick={() => void copy()}>
                  <Copy size={14} />
                </button>
              </div>
              {shown.error && (
                <div className="error-box" role="alert">
                  {shown.error}
                  <button className="button button-ghost button-small" aria-label="Dismiss error" onClick={() => setEdits((all) => ({ ...all, [source.id]: { ...edit(source), error: null } }))}>
                    <X size={12} />
                  </button>
                </div>
              )}
              {!editing && source.liveText === "" ? (
                <div className="sheet-empty">
                  <p>No content available for {source.copyName}</p>
                  <p className="muted">The file may be empty or not yet created. Changes will be saved automatically when you modify settings.</p>
                </div>
              ) : (
                <Suspense fallback={<div className="config-editor sheet-loading">Loading editor...</div>}>
                  <CodeEditor
                    key={source.id}
                    language={source.language}
                    ariaLabel={`${source.copyName} text`}
                    readOnly={!editing}
                    value={shown.text}
                    onChange={(text) => setEdits((all) => ({ ...all, [source.id]: { text, edited: text !== source.liveText, error: null } }))}
                  />
                </Suspense>
              )}
            </div>
          </>
        )}
      </Modal>
      <ConfirmDialog
        open={confirm === "apply"}
        onOpenChange={(o) => !o && setConfirm(null)}
        title="Apply Changes"
        description={
          source.appliesToDisk
            ? `This will apply the current tab's edits and write ${source.copyName} now, then regenerate run.cmd. Do you want to continue?`
            : "This will apply the current tab's edits to the working state. The changes won't be saved to disk until you save via Manage Changes. Do you want to continue?"
        }
        actionLabel="Apply"
        onConfirm={() => void applyCurrent()}
      />
      <ConfirmDialog
        open={confirm === "apply-save"}
        onOpenChange={(o) => !o && setConfirm(null)}
        title="Apply & Save"
        description="This will apply all pending edits across all tabs and save the configuration to disk. This action cannot be undone. Do you want to continue?"
        actionLabel="Apply & Save"
        onConfirm={() => void applyAndSave()}
      />
      <ConfirmDialog
        open={confirm === "leave-view" || confirm === "leave-close"}
        onOpenChange={(o) => !o && setConfirm(null)}
        title="Unsaved Changes"
        description={`You have unsaved edits that will be lost. Are you sure you want to ${confirm === "leave-close" ? "close the editor" : "switch to view mode"}?`}
        cancelLabel="Keep Editing"
        actionLabel="Discard Changes"
        destructive
        onConfirm={() => {
          const closing = confirm === "leave-close";
          resetAll();
          setMode("view");
          if (closing) onClose();
        }}
      />
    </>
  );
}
