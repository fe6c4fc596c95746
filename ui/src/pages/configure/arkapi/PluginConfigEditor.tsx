import { Loader2, RotateCcw, Save } from "lucide-react";
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import { call, errorText } from "../../../shell";
import type { PluginEntry } from "./arkapi-rules";
import { editedText, jsonProblem, shownConfig } from "./plugin-config";
import { SavePluginConfigDialog } from "./SavePluginConfigDialog";

const CodeEditor = lazy(() => import("../CodeEditor"));

// The editor of one plugin's config.json, a panel from the right. It cannot be closed while it
// holds unsaved text or a save runs.
export function PluginConfigEditor(props: { plugin: PluginEntry | null; profileUuid: string; installPath: string; onClose: () => void }) {
  const p = props.plugin;
  const [saved, setSaved] = useState("");
  const [text, setText] = useState("");
  const [loading, setLoading] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [showProblem, setShowProblem] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const dirty = text !== saved;

  useEffect(() => {
    if (!p?.has_config) return;
    let live = true;
    setLoading(true);
    setShowProblem(false);
    call("read_plugin_config", { installPath: props.installPath, pluginName: p.name })
      .then((read) => {
        if (!live) return;
        const shown = shownConfig(String(read ?? ""));
        setSaved(shown);
        setText(shown);
        setProblem(jsonProblem(shown));
      })
      .catch((e: unknown) => live && toast.error(`Failed to load plugin configuration: ${errorText(e)}`))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [p, props.installPath]);

  // The editor inserts a paste within the paste event; the mark lasts no longer than that.
  const pasted = useRef(false);
  const markPasted = () => {
    pasted.current = true;
    queueMicrotask(() => (pasted.current = false));
  };
  const change = (typed: string) => {
    const t = editedText(typed, pasted.current);
    pasted.current = false;
    setText(t);
    setProblem(jsonProblem(t));
    setShowProblem(false);
  };

  const trySave = () => {
    if (!dirty || saving) return;
    if (problem) {
      setShowProblem(true);
      return;
    }
    setSaveOpen(true);
  };
  const trySaveRef = useRef(trySave);
  trySaveRef.current = trySave;

  useEffect(() => {
    if (!p) return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
        e.preventDefault();
        trySaveRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [p]);

  const locked = dirty || saving;
  const close = () => {
    if (locked) return;
    props.onClose();
  };

  return (
    <>
      <Modal
        open={p !== null}
        onOpenChange={(o) => !o && close()}
        closeOnEscape={!locked}
        hideClose
        className="config-files-sheet plugin-config-sheet"
        title={
          <span className="plugin-config-title">
            {p?.full_name} Configuration
            {dirty && <span className="badge badge-orange">Unsaved Changes</span>}
          </span>
        }
        description={p ? `Edit the configuration file for ${p.full_name} (v${p.version ?? ""})` : undefined}
        footer={
          <div className="plugin-config-footer">
            <span className="muted">
              JSON Configuration • Auto-formatting enabled · <kbd>Ctrl+S</kbd> Save · <kbd>Ctrl+Z</kbd> Undo
            </span>
            <span className="arkapi-buttons">
              <button className="button button-ghost" disabled={locked} onClick={close}>
                Close
              </button>
              <button className="button button-ghost" disabled={!dirty || saving} onClick={() => change(saved)}>
                <RotateCcw size={14} /> Reset Changes
              </button>
              <button className="button" disabled={!dirty || saving} onClick={trySave}>
                {saving ? <Loader2 size={14} className="spin" /> : <Save size={14} />} {saving ? "Saving..." : "Save & Sync..."}
              </button>
            </span>
          </div>
        }
      >
        {p && !p.has_config ? (
          <div className="arkapi-empty">
            <p>No Configuration File</p>
            <p className="muted">This plugin does not have a configuration file (config.json).</p>
          </div>
        ) : loading ? (
          <div className="arkapi-empty" role="status">
            <Loader2 size={20} className="spin" />
            <p>Loading configuration...</p>
            <p className="muted">Please wait while we load the plugin configuration.</p>
          </div>
        ) : (
          <>
            {showProblem && problem && (
              <p className="notice arkapi-running" role="alert" data-testid="plugin-config-error">
                <strong>Invalid JSON:</strong> {problem}
              </p>
            )}
            <div className="plugin-config-editor" onPasteCapture={markPasted}>
              <Suspense fallback={<Loader2 size={16} className="spin" />}>
                <CodeEditor value={text} language="json" readOnly={false} ariaLabel={`${p?.full_name ?? ""} config.json`} onChange={change} />
              </Suspense>
            </div>
          </>
        )}
      </Modal>
      {p && (
        <SavePluginConfigDialog
          open={saveOpen}
          plugin={p}
          profileUuid={props.profileUuid}
          installPath={props.installPath}
          content={text}
          onBusy={setSaving}
          onSaved={() => setSaved(text)}
          onClose={() => setSaveOpen(false)}
        />
      )}
    </>
  );
}
