import { Check, Loader2, Trash2, X } from "lucide-react";
import { useEffect, useState } from "react";
import { formatBytes } from "../../controls/formats";
import { notifyError } from "../../controls/toast";
import { call, errorText, openFileDialog } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import { lastPathPart } from "./installer-rules";
import { PluginSelect, PluginServerChecklist, PreviewFooter, TargetList } from "./plugin-parts";
import { PluginStepFrame, ProgressStep, ResultFooter, ResultsStep, SelectFooter, usePluginRun, type PluginStep } from "./plugin-steps";
import type { ServerWithPlugin } from "./remover-rules";
import { type ChosenFile, type CopyResult, type FileConflict, addFiles, copySummary, isDllName, overwrittenOn, updatePreview } from "./update-rules";
import "./plugins.css";

const DESCRIPTIONS: Record<PluginStep, string> = {
  select: "Select a plugin, upload files, and choose target servers",
  preview: "Review your selections before copying",
  progress: "Copying files to servers...",
  results: "Copy operation complete",
};

async function statFile(path: string): Promise<ChosenFile> {
  const name = lastPathPart(path);
  let size = 0;
  try {
    size = (await call("get_file_stat", { path })).size;
  } catch (e) {
    console.warn("file size not read", errorText(e));
  }
  return { name, path, size, is_dll: isDllName(name) };
}

// Copies new files of an installed plugin into that plugin's folder on several servers.
export function PluginUpdateHelperDialog({ open, onOpenChange }: MenuDialogProps) {
  const [files, setFiles] = useState<ChosenFile[]>([]);
  const [conflicts, setConflicts] = useState<FileConflict[] | null>(null);
  const [useExtension, setUseExtension] = useState(false);
  const { plugins, step, setStep, plugin, choosePlugin, servers, listed, selected, setSelected, targets, fullName, progress, results, close, run } = usePluginRun<CopyResult>(open, onOpenChange, () => {
    setFiles([]);
    setConflicts(null);
    setUseExtension(false);
  });
  const preview = updatePreview(files, targets, useExtension);
  const summary = copySummary(results);

  const conflictKey = `${plugin}|${targets.map((s) => s.profile_uuid).join(",")}|${files.map((f) => f.name).join("/")}`;
  useEffect(() => {
    if (step !== "preview") return;
    let live = true;
    setConflicts(null);
    call("check_plugin_file_conflicts", { targetProfileUuids: targets.map((s) => s.profile_uuid), pluginName: plugin, fileNames: files.map((f) => f.name) })
      .then((answer) => live && setConflicts(answer))
      .catch((e) => {
        if (!live) return;
        setConflicts([]);
        console.warn("conflict check failed", errorText(e));
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step, conflictKey]);

  async function pickFiles() {
    try {
      const paths = await openFileDialog({ title: "Select Plugin Files to Upload", multiple: true });
      if (!paths) return;
      const picked = await Promise.all(paths.map(statFile));
      setFiles((now) => addFiles(now, picked));
    } catch (e) {
      notifyError("Failed to select files", e);
    }
  }

  async function copy() {
    await run(
      async (server) =>
        await call("copy_plugin_files_to_servers", {
          targetProfileUuids: [server.profile_uuid],
          pluginName: plugin,
          sourceFilePaths: files.map((f) => f.path),
          useArkapiExtension: useExtension,
        }),
      (server: ServerWithPlugin, error: string): CopyResult => ({ profile_uuid: server.profile_uuid, profile_name: server.profile_name || "Unknown", success: false, error, files_copied: [] }),
      copySummary,
    );
  }

  let body: React.ReactNode = null;
  let footer: React.ReactNode = null;
  if (step === "select") {
    body = (
      <>
        <PluginSelect plugins={plugins} value={plugin} onChange={choosePlugin} />
        <div className="plugin-columns">
          <section className="plugin-section" aria-label="Upload Files">
            <div className="plugin-row plugin-row-between">
              <h3 className="plugin-section-title">Upload Files</h3>
              <button className="button button-ghost button-small" onClick={() => void pickFiles()}>
                Select Files
              </button>
            </div>
            {files.length === 0 ? (
              <p className="small muted">Click "Select Files" to add plugin files</p>
            ) : (
              <ul className="plugin-file-list" aria-label="Chosen files">
                {files.map((f) => (
                  <li key={f.path} className="plugin-file">
                    <span className="mono plugin-server-name">{f.name}</span>
                    {f.is_dll && <span className="badge badge-grey">DLL</span>}
                    <span className="small muted">{formatBytes(f.size)}</span>
                    <button className="button button-ghost button-small" aria-label={`Remove ${f.name}`} onClick={() => setFiles(files.filter((o) => o.path !== f.path))}>
                      <Trash2 size={14} />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <PluginServerChecklist plugin={plugin} servers={servers} selected={selected} onChange={setSelected} />
        </div>
      </>
    );
    footer = <SelectFooter onCancel={close} enabled={!!plugin && files.length > 0 && targets.length > 0} onPreview={() => setStep("preview")} />;
  } else if (step === "preview") {
    body = (
      <>
        <div className="plugin-summary">
          <div className="plugin-summary-facts">
            <span>Plugin: {fullName}</span>
            <span>Files: {files.length}</span>
            <span>Servers: {targets.length}</span>
          </div>
        </div>
        <section className="plugin-section" aria-label="Files to Copy">
          <h3 className="plugin-section-title">Files to Copy</h3>
          {conflicts === null && (
            <p className="small muted">
              <Loader2 size={14} className="spin" /> Checking for conflicts...
            </p>
          )}
          <ul className="plugin-file-list">
            {files.map((f) => {
              const on = overwrittenOn(f.name, conflicts ?? [], listed);
              return (
                <li key={f.path} className="plugin-file">
                  <span className="mono plugin-server-name">{f.name}</span>
                  {f.is_dll && <span className="badge badge-grey">DLL</span>}
                  {on.length > 0 && (
                    <span className="badge badge-orange" title={`Will overwrite on:\n${on.join("\n")}`}>
                      Overwrites {on.length}
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
        {preview.hasDll && (
          <section className="plugin-section">
            <label className="plugin-check">
              <input type="checkbox" checked={useExtension} onChange={(e) => setUseExtension(e.target.checked)} />
              Add .arkapi extension for hot-reload
            </label>
            <div className="plugin-note-blue" role="note">
              <p>
                When enabled, DLL files will be renamed to <span className="mono">.dll.arkapi</span> (e.g., <span className="mono">permissions.dll.arkapi</span>). This allows the
                plugin to update while servers are running, with changes applied on next restart.
              </p>
              <p>Warning: Not all plugins support this method. Ensure your plugin documentation confirms compatibility before enabling.</p>
            </div>
          </section>
        )}
        {preview.blockedText && (
          <div className="plugin-note-red" role="note">
            <p className="note-title">Cannot copy DLL files to servers in transitional states.</p>
            <p>The following servers must be fully stopped or online (with .arkapi enabled): {preview.blockedText}</p>
          </div>
        )}
        {preview.runningText && (
          <div className="note-amber" role="note">
            <p className="note-title">Cannot copy DLL files to running servers.</p>
            <p>Either enable the .arkapi extension above, or stop the following servers: {preview.runningText}</p>
          </div>
        )}
        <TargetList title={`Target Servers (${targets.length})`} servers={targets} badge={() => null} />
      </>
    );
    footer = <PreviewFooter onBack={() => setStep("select")} label={preview.copyLabel} enabled={preview.copyEnabled} onRun={() => void copy()} />;
  } else if (step === "progress") {
    body = <ProgressStep text="Copying files to servers..." progress={progress} />;
  } else {
    body = (
      <ResultsStep summary={summary}>
        {results.map((r) => (
          <li key={r.profile_uuid} className="plugin-server">
            {r.success ? <Check size={14} aria-label="Copied" /> : <X size={14} aria-label="Failed" />}
            <span className="plugin-server-name">{r.profile_name}</span>
            {r.success ? (
              <span className="small">
                {r.files_copied.length} file{r.files_copied.length === 1 ? "" : "s"} copied
              </span>
            ) : (
              <span className="plugin-error">{r.error}</span>
            )}
          </li>
        ))}
      </ResultsStep>
    );
    footer = <ResultFooter failed={summary.failed} onClose={close} />;
  }

  return (
    <PluginStepFrame open={open} title="Plugin Update Helper" step={step} descriptions={DESCRIPTIONS} onOpenChange={onOpenChange} onClose={close} footer={footer}>
      {body}
    </PluginStepFrame>
  );
}
