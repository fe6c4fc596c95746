import { Check, ChevronDown, ChevronRight, Loader2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { formatBytes } from "../../controls/formats";
import { notifyError } from "../../controls/toast";
import { call, errorText, openFileDialog } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import {
  type ArkApiServer,
  type Extraction,
  type InstallResult,
  type PluginPresence,
  countLine,
  initialFolderName,
  installSummary,
  installerPreview,
  lastPathPart,
  pluginTitle,
  presetDllName,
  shownPath,
} from "./installer-rules";
import { PluginStepFrame, ProgressStep, ResultFooter, ResultsStep, SelectFooter, eachInTurn, notifySummary, type PluginStep, type Progress } from "./plugin-steps";
import { PresetCommandField, PreviewFooter, ServerChecklist, TargetList } from "./plugin-parts";
import "./plugins.css";
import { counted } from "../../controls/counted";

type Step = PluginStep;

const DESCRIPTIONS: Record<Step, string> = {
  select: "Select a plugin zip file and target servers",
  preview: "Review installation details and handle conflicts",
  progress: "Installing plugin to servers...",
  results: "Installation complete",
};

// Installs one plugin from a ZIP into the plugin folder of several servers.
export function PluginInstallerDialog({ open, onOpenChange }: MenuDialogProps) {
  const [step, setStep] = useState<Step>("select");
  const [servers, setServers] = useState<ArkApiServer[] | null>(null);
  const [zipPath, setZipPath] = useState("");
  const [extracting, setExtracting] = useState(false);
  const [extractError, setExtractError] = useState("");
  const [extraction, setExtraction] = useState<Extraction | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [folderName, setFolderName] = useState("");
  const [presence, setPresence] = useState<PluginPresence[] | null>(null);
  const [skip, setSkip] = useState<ReadonlySet<string>>(new Set());
  const [excluded, setExcluded] = useState<ReadonlySet<string>>(new Set());
  const [filesOpen, setFilesOpen] = useState(false);
  const [loadOnline, setLoadOnline] = useState(false);
  const [loadCommand, setLoadCommand] = useState("");
  const [progress, setProgress] = useState<Progress>({ current: 0, total: 0 });
  const [results, setResults] = useState<InstallResult[]>([]);
  // The extraction to clean up on close, also when the state was reset in between.
  const tempPath = useRef<string | null>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    call("get_servers_with_arkapi")
      .then((list) => live && setServers(list))
      .catch((e) => {
        if (!live) return;
        setServers([]);
        notifyError("Failed to load servers", e);
      });
    return () => {
      live = false;
    };
  }, [open]);

  const list = servers ?? [];
  const chosen = useMemo(() => list.filter((s) => selected.has(s.profile_uuid)), [list, selected]);

  // Which chosen servers have the plugin already; they start as skipped.
  const presenceKey = `${folderName.trim()}|${chosen.map((s) => s.profile_uuid).join(",")}`;
  useEffect(() => {
    if (step !== "preview") return;
    const name = folderName.trim();
    setPresence(null);
    if (!name || installerPreview({ extraction: extraction!, selected: chosen, folderName: name, skip, loadCommand }).folderProblem) {
      setPresence([]);
      return;
    }
    let live = true;
    call("check_plugin_exists_on_servers", { pluginName: name, profileUuids: chosen.map((s) => s.profile_uuid) })
      .then((answer) => {
        if (!live) return;
        const found = answer;
        setPresence(found);
        setSkip(new Set(found.filter((p) => p.exists).map((p) => p.profile_uuid)));
      })
      .catch((e) => {
        if (!live) return;
        setPresence([]);
        console.warn("plugin existence check failed", errorText(e));
      });
    return () => {
      live = false;
    };
    // Only a new name or selection asks again; the skip list is the answer's own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step, presenceKey]);

  function reset() {
    setStep("select");
    setZipPath("");
    setExtracting(false);
    setExtractError("");
    setExtraction(null);
    setSelected(new Set());
    setFolderName("");
    setPresence(null);
    setSkip(new Set());
    setExcluded(new Set());
    setFilesOpen(false);
    setLoadOnline(false);
    setLoadCommand("");
    setProgress({ current: 0, total: 0 });
    setResults([]);
    setServers(null);
  }

  async function cleanUp() {
    const path = tempPath.current;
    tempPath.current = null;
    if (!path) return;
    try {
      await call("cleanup_temp_extraction", { tempPath: path });
    } catch (e) {
      console.warn("temporary folder not removed", errorText(e));
    }
  }

  function close() {
    if (step === "progress") return;
    void cleanUp();
    reset();
    onOpenChange(false);
  }

  async function chooseZip() {
    let path: string | null;
    try {
      path = await openFileDialog({ title: "Select Plugin Zip File", filters: [{ name: "Zip Files", extensions: ["zip"] }] });
    } catch (e) {
      setExtractError(errorText(e));
      return;
    }
    if (!path) return;
    setExtracting(true);
    setExtractError("");
    try {
      const x = await call("extract_plugin_zip_to_temp", { zipPath: path });
      await cleanUp();
      tempPath.current = x.temp_path;
      setZipPath(path);
      setExtraction(x);
      setFolderName(initialFolderName(x));
      setExcluded(new Set());
      const dll = presetDllName(x.files);
      setLoadCommand(dll ? `plugins.load ${dll}` : "");
    } catch (e) {
      setExtractError(errorText(e));
    } finally {
      setExtracting(false);
    }
  }

  async function install() {
    if (!extraction) return;
    const targets = chosen;
    const command = loadOnline ? loadCommand.trim() : "";
    setStep("progress");
    const done = await eachInTurn(
      targets,
      async (server) =>
        await call("install_plugin_to_servers", {
          tempPath: extraction.temp_path,
          pluginFolderName: folderName.trim(),
          hasParentFolder: extraction.has_parent_folder,
          parentFolderName: extraction.parent_folder_name ?? undefined,
          profileUuids: [server.profile_uuid],
          serversToSkip: skip.has(server.profile_uuid) ? [server.profile_uuid] : [],
          excludedFiles: [...excluded],
          loadPluginIfOnline: loadOnline,
          loadCommand: command || undefined,
        }),
      (server, error) => ({ ...failedRow(server), error }),
      setProgress,
    );
    setResults(done);
    setStep("results");
    notifySummary(installSummary(done));
  }

  const preview = extraction ? installerPreview({ extraction, selected: chosen, folderName, skip, loadCommand }) : null;
  const info = extraction?.plugin_info;
  const conflicts = (presence ?? []).filter((p) => p.exists);
  const preset = extraction ? presetDllName(extraction.files) : null;
  const summary = installSummary(results);

  const summaryCard = extraction && (
    <div className="plugin-summary" data-testid="plugin-summary">
      <div className="plugin-summary-title">{pluginTitle(extraction)}</div>
      {info?.description && <p className="small muted">{info.description}</p>}
      <div className="plugin-summary-facts small">
        {info?.version && <span>Version: {info.version}</span>}
        {info?.min_api_version && <span>Min API: {info.min_api_version}</span>}
        {step === "preview" ? <span>Files: {extraction.files.length}</span> : <span>{countLine(extraction.files)}</span>}
      </div>
    </div>
  );

  let body: React.ReactNode = null;
  let footer: React.ReactNode = null;
  if (step === "select") {
    body = (
      <>
        <section className="plugin-section" aria-label="Plugin Zip File">
          <h3 className="plugin-section-title">Plugin Zip File</h3>
          <div className="plugin-row">
            <button className="button" disabled={extracting} onClick={() => void chooseZip()}>
              {extracting ? (
                <>
                  <Loader2 size={14} className="spin" /> Extracting...
                </>
              ) : (
                "Select Zip File"
              )}
            </button>
            {zipPath && <span className="mono small">{lastPathPart(zipPath)}</span>}
          </div>
          {extractError && (
            <p className="plugin-error" role="alert" data-testid="extract-error">
              {extractError}
            </p>
          )}
          {summaryCard}
        </section>
        <ServerChecklist
          servers={servers}
          selected={selected}
          onChange={setSelected}
          detail={(s) => (s.arkapi_version ? `API v${s.arkapi_version}` : null)}
          emptyText="No servers found with ArkAPI installed"
        />
      </>
    );
    footer = <SelectFooter onCancel={close} enabled={!!extraction && selected.size > 0} onPreview={() => setStep("preview")} />;
  } else if (step === "preview" && extraction && preview) {
    const included = extraction.files.filter((f) => !excluded.has(f.relative_path)).length;
    body = (
      <>
        {summaryCard}
        {!extraction.has_parent_folder && (
          <section className="plugin-section">
            <label className="plugin-field">
              <span className="plugin-section-title">Plugin Folder Name</span>
              <input
                className="input"
                value={folderName}
                placeholder="Enter plugin folder name"
                aria-invalid={preview.folderProblem !== null}
                onChange={(e) => setFolderName(e.target.value)}
              />
            </label>
            <p className="small muted">The zip file doesn't have a parent folder. Enter the name for the plugin folder.</p>
            {preview.folderProblem && (
              <p className="plugin-error" role="alert">
                {preview.folderProblem}
              </p>
            )}
          </section>
        )}
        {preview.versionWarning && (
          <div className="note-amber" role="note">
            <p className="note-title">ArkAPI version warning</p>
            <p>Some servers have an ArkAPI version lower than the required v{info?.min_api_version}. The plugin may not work correctly.</p>
          </div>
        )}
        {preview.online.length > 0 && (
          <section className="plugin-section">
            <label className="plugin-check">
              <input type="checkbox" checked={loadOnline} onChange={(e) => setLoadOnline(e.target.checked)} />
              Load plugin on online servers after install
            </label>
            {loadOnline && (
              <>
                <PresetCommandField
                  id="plugin-load-command"
                  label="Load Command"
                  value={loadCommand}
                  placeholder="plugins.load MyPluginDll"
                  preset={preset ? `plugins.load ${preset}` : null}
                  noPresetText="No plugin DLL found in selected zip"
                  onChange={setLoadCommand}
                />
                <div className="plugin-note-blue" role="note">
                  <p>{preview.loadNote}</p>
                  <p>Applies to {counted(preview.online.length, "online server")}.</p>
                </div>
              </>
            )}
          </section>
        )}
        <section className="plugin-section">
          <button className="plugin-disclosure" aria-expanded={filesOpen} onClick={() => setFilesOpen(!filesOpen)}>
            {filesOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
            Files to Install ({included} of {extraction.files.length} files)
            {excluded.size > 0 && <span className="badge badge-grey">{excluded.size} excluded</span>}
          </button>
          {filesOpen && (
            <ul className="plugin-file-list">
              {extraction.files.map((f) => {
                const off = excluded.has(f.relative_path);
                return (
                  <li key={f.relative_path} className={off ? "plugin-file excluded" : "plugin-file"}>
                    <label>
                      <input
                        type="checkbox"
                        checked={!off}
                        onChange={() => {
                          const next = new Set(excluded);
                          if (off) next.delete(f.relative_path);
                          else next.add(f.relative_path);
                          setExcluded(next);
                        }}
                      />
                      <span className="mono">{shownPath(f, extraction)}</span>
                    </label>
                    <span className="small muted">{formatBytes(f.size)}</span>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
        {presence === null ? (
          <p className="small muted">
            <Loader2 size={14} className="spin" /> Checking for existing plugins...
          </p>
        ) : (
          conflicts.length > 0 && (
            <section className="plugin-section" aria-label="Existing Plugin Conflicts">
              <h3 className="plugin-section-title">Existing Plugin Conflicts</h3>
              <p className="small muted">The plugin already exists on {conflicts.length} server(s). Toggle to overwrite or skip each server.</p>
              <ul className="plugin-server-list">
                {conflicts.map((c) => {
                  const skipped = skip.has(c.profile_uuid);
                  return (
                    <li key={c.profile_uuid} className="plugin-server">
                      <span className="plugin-server-name">{c.profile_name}</span>
                      {c.existing_version && <span className="small muted">v{c.existing_version}</span>}
                      <label className="plugin-check">
                        <input
                          type="checkbox"
                          checked={!skipped}
                          aria-label={`Overwrite ${c.profile_name}`}
                          onChange={() => {
                            const next = new Set(skip);
                            if (skipped) next.delete(c.profile_uuid);
                            else next.add(c.profile_uuid);
                            setSkip(next);
                          }}
                        />
                        {skipped ? "Skip" : "Overwrite"}
                      </label>
                    </li>
                  );
                })}
              </ul>
            </section>
          )
        )}
        <TargetList
          title={`Target Servers (${preview.toInstall.length} to install, ${preview.toSkip.length} to skip)`}
          servers={chosen}
          badge={(s) =>
            conflicts.some((c) => c.profile_uuid === s.profile_uuid) &&
            (skip.has(s.profile_uuid) ? <span className="badge badge-grey">Skip</span> : <span className="badge badge-red">Overwrite</span>)
          }
        />
      </>
    );
    footer = (
      <PreviewFooter onBack={() => setStep("select")} label={preview.installLabel} enabled={preview.installEnabled && presence !== null} onRun={() => void install()} />
    );
  } else if (step === "progress") {
    body = <ProgressStep text="Installing plugin to servers..." progress={progress} />;
  } else if (step === "results") {
    body = (
      <ResultsStep summary={summary}>
        {results.map((r) => (
          <li key={r.profile_uuid} className="plugin-server">
            {r.skipped ? <span aria-hidden="true">—</span> : r.success ? <Check size={14} aria-label="Installed" /> : <X size={14} aria-label="Failed" />}
            <span className="plugin-server-name">{r.profile_name}</span>
            {r.skipped && <span className="small muted">Skipped</span>}
            {!r.skipped && !r.success && <span className="plugin-error">{r.error}</span>}
          </li>
        ))}
      </ResultsStep>
    );
    footer = <ResultFooter failed={summary.failed} onClose={close} />;
  }

  return (
    <PluginStepFrame open={open} title="Plugin Installer" step={step} descriptions={DESCRIPTIONS} onOpenChange={onOpenChange} onClose={close} footer={footer}>
      {body}
    </PluginStepFrame>
  );
}

function failedRow(server: ArkApiServer): InstallResult {
  return { profile_uuid: server.profile_uuid, profile_name: server.profile_name || "Unknown", success: false, skipped: false, error: null };
}
