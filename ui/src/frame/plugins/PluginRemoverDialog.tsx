import { Check, X } from "lucide-react";
import { call } from "../../shell";
import { useState } from "react";
import type { MenuDialogProps } from "../menu-dialog";
import { PluginSelect, PluginServerChecklist, PresetCommandField, PreviewFooter, TargetList } from "./plugin-parts";
import { PluginStepFrame, ProgressStep, ResultFooter, ResultsStep, SelectFooter, usePluginRun, type PluginStep } from "./plugin-steps";
import { type RemovalResult, type ServerWithPlugin, namedWithStatus, names, presetUnloadDll, removalSummary, removerPreview } from "./remover-rules";
import { statusLabel } from "./StatusDot";
import "./plugins.css";
import { counted } from "../../controls/counted";

const DESCRIPTIONS: Record<PluginStep, string> = {
  select: "Choose a plugin and target servers",
  preview: "Review removal behavior before executing",
  progress: "Removing plugin from servers...",
  results: "Removal complete",
};

// Removes one plugin's folder from several servers, unloading it first on running ones.
export function PluginRemoverDialog({ open, onOpenChange }: MenuDialogProps) {
  const [unloadCommand, setUnloadCommand] = useState("");
  const [saveWorld, setSaveWorld] = useState(true);
  const { plugins, step, setStep, plugin, choosePlugin, servers, listed, selected, setSelected, targets: chosen, fullName: pluginName, progress, results, close, run } = usePluginRun<RemovalResult>(
    open,
    onOpenChange,
    () => {
      setUnloadCommand("");
      setSaveWorld(true);
    },
  );
  const preview = removerPreview(chosen, unloadCommand);
  const preset = presetUnloadDll(chosen, listed);
  const summary = removalSummary(results);

  async function remove() {
    const command = unloadCommand.trim();
    const save = command !== "" && preview.online.length > 0 && saveWorld;
    await run(
      async (server) =>
        await call("remove_plugin_from_servers", {
          pluginName: plugin,
          targetProfileUuids: [server.profile_uuid],
          unloadCommand: command || undefined,
          saveWorldBeforeUnload: save,
        }),
      failedRow,
      removalSummary,
    );
  }

  let body: React.ReactNode = null;
  let footer: React.ReactNode = null;
  if (step === "select") {
    body = (
      <>
        <PluginSelect plugins={plugins} value={plugin} onChange={choosePlugin} />
        <PluginServerChecklist plugin={plugin} servers={servers} selected={selected} onChange={setSelected} />
        <section className="plugin-section">
          <PresetCommandField
            id="plugin-unload-command"
            label="Unload Command (Optional)"
            value={unloadCommand}
            placeholder="Example: plugins.unload MyPlugin"
            preset={preset ? `plugins.unload ${preset}` : null}
            noPresetText="Select a plugin first"
            onChange={setUnloadCommand}
          />
          <p className="small muted">Offline servers can be removed directly. For online servers, this unload command is required before removing the plugin folder.</p>
        </section>
      </>
    );
    footer = <SelectFooter onCancel={close} enabled={!!plugin && chosen.length > 0} onPreview={() => setStep("preview")} />;
  } else if (step === "preview") {
    body = (
      <>
        <div className="plugin-summary" data-testid="removal-summary">
          <div className="plugin-summary-title">Plugin: {pluginName}</div>
          <div className="plugin-summary-facts small">
            <span>Selected: {chosen.length}</span>
            <span>Offline: {preview.offline}</span>
            <span>Online: {preview.online.length}</span>
          </div>
        </div>
        {preview.transitional.length > 0 && (
          <div className="plugin-note-red" role="note">
            <p className="note-title">Removal is blocked for servers in transitional states.</p>
            <p>Wait until these servers are Online or Offline: {namedWithStatus(preview.transitional)}</p>
          </div>
        )}
        {preview.needsCommand && (
          <div className="note-amber" role="note">
            <p className="note-title">Online servers require an unload command.</p>
            <p>Stop these servers, or provide an unload command: {names(preview.online)}</p>
          </div>
        )}
        {preview.onlineFlow && (
          <div className="plugin-note-blue" role="note">
            <p className="note-title">Online removal flow enabled for {counted(preview.online.length, "server")}.</p>
            <p>
              Unload command to run via RCON: <span className="mono">{unloadCommand.trim()}</span>
            </p>
            <label className="plugin-check">
              <input type="checkbox" checked={saveWorld} onChange={(e) => setSaveWorld(e.target.checked)} />
              Save world before unload
            </label>
            <p className="small muted">Save uses Local Bridge when VelkorServerManagerHelper is available, otherwise falls back to RCON SaveWorld.</p>
          </div>
        )}
        <TargetList
          title={`Target Servers (${chosen.length})`}
          servers={chosen}
          badge={(s) => {
            const badge = preview.badge(s);
            return <span className={`badge ${badge === "Blocked" ? "badge-red" : badge === "Remove" ? "badge-grey" : "badge-blue"}`}>{badge}</span>;
          }}
        />
      </>
    );
    footer = <PreviewFooter onBack={() => setStep("select")} label={preview.removeLabel} enabled={preview.removeEnabled} destructive onRun={() => void remove()} />;
  } else if (step === "progress") {
    body = <ProgressStep text="Removing plugin from servers..." progress={progress} />;
  } else {
    body = (
      <ResultsStep summary={summary}>
        {results.map((r) => (
          <li key={r.profile_uuid} className="plugin-server">
            {r.success ? <Check size={14} aria-label="Succeeded" /> : <X size={14} aria-label="Failed" />}
            <span className="plugin-server-name">{r.profile_name}</span>
            {r.removed && <span className="small">Plugin folder removed</span>}
            {r.skipped && <span className="small muted">Skipped (plugin folder not found)</span>}
            {!r.success && <span className="plugin-error">{r.error}</span>}
            {r.save_world_attempted && <span className="badge badge-grey">SaveWorld</span>}
            {r.unload_attempted && <span className="badge badge-grey">Unload</span>}
            <span className="small muted">{statusLabel(r.server_status)}</span>
          </li>
        ))}
      </ResultsStep>
    );
    footer = <ResultFooter failed={summary.failed} onClose={close} />;
  }

  return (
    <PluginStepFrame open={open} title="Plugin Remover" step={step} descriptions={DESCRIPTIONS} onOpenChange={onOpenChange} onClose={close} footer={footer}>
      {body}
    </PluginStepFrame>
  );
}

function failedRow(server: ServerWithPlugin, error: string): RemovalResult {
  return {
    profile_uuid: server.profile_uuid,
    profile_name: server.profile_name || "Unknown",
    server_status: server.server_status || "Unknown",
    success: false,
    removed: false,
    skipped: false,
    save_world_attempted: false,
    unload_attempted: false,
    error,
  };
}
