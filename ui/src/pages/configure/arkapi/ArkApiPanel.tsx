import { AlertTriangle, ChevronDown, ChevronRight, Download, ExternalLink as LinkIcon, Folder, Loader2, RefreshCw, Settings, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../../controls/ConfirmDialog";
import { Modal } from "../../../controls/Modal";
import { SwitchField } from "../../../controls/Switch";
import { useGlobalArkApiStatus } from "../../../services/GlobalArkApiStatusProvider";
import { useServerStatus } from "../../../services/GlobalServerStatusProvider";
import type { PageProfile } from "../../../services/profile-record";
import { call, errorText, openExternal } from "../../../shell";
import { useCommandLine } from "../commandline/CommandLineProvider";
import {
  FRAMEWORK_PROJECT_URL,
  SUPPORT_MOD_URL,
  addSupportModEdits,
  afterFrameworkChange,
  frameworkVersionText,
  hasSupportMod,
  latestVersionText,
  pluginVersionText,
  removeSupportModEdits,
  updateCheckFailure,
  type FrameworkRelease,
  type FrameworkStatus,
  type PluginEntry,
} from "./arkapi-rules";
import { LocalBridgeCard } from "./LocalBridgeCard";
import { PluginConfigEditor } from "./PluginConfigEditor";
import "./arkapi.css";

const MOD_ID = "955333";

// The tab's reading of the framework: its status, whether the server runs, and the plugins.
function useFramework(profile: PageProfile, installPath: string) {
  const [status, setStatus] = useState<FrameworkStatus | null>(null);
  const [running, setRunning] = useState(false);
  const [checking, setChecking] = useState(true);
  const [plugins, setPlugins] = useState<PluginEntry[]>([]);
  const [pluginsLoading, setPluginsLoading] = useState(false);
  const trackingId = profile.trackingId ?? profile.tracking_id;
  const { status: serverStatus } = useServerStatus(trackingId);

  const readStatus = useCallback(async () => {
    try {
      const s = await call("check_arkapi_status", { installPath });
      setStatus(s);
      return s;
    } catch (e) {
      console.error("[ARKAPI] status check failed:", e);
      toast.error("Failed to check ArkAPI status");
      return null;
    }
  }, [installPath]);

  const readRunning = useCallback(async () => {
    try {
      const r = Boolean(await call("is_server_running_for_profile", { profileUuid: profile.uuid }));
      setRunning(r);
      return r;
    } catch (e) {
      console.error("[ARKAPI] running check failed:", e);
      setRunning(false);
      return false;
    }
  }, [profile.uuid]);

  const loadPlugins = useCallback(async () => {
    setPluginsLoading(true);
    try {
      setPlugins((await call("get_arkapi_plugins", { installPath })) ?? []);
    } catch (e) {
      console.error("[ARKAPI] plugin list failed:", e);
      toast.error("Failed to load plugin information");
      setPlugins([]);
    } finally {
      setPluginsLoading(false);
    }
  }, [installPath]);

  useEffect(() => {
    let live = true;
    setChecking(true);
    setStatus(null);
    setPlugins([]);
    void Promise.all([readStatus(), readRunning()]).then(([s]) => {
      if (!live) return;
      setChecking(false);
      if (s?.is_installed) void loadPlugins();
    });
    return () => {
      live = false;
    };
  }, [readStatus, readRunning, loadPlugins]);

  // The shared status service sees starts and stops first: each change asks again.
  const firstStatus = useRef(true);
  useEffect(() => {
    if (firstStatus.current) {
      firstStatus.current = false;
      return;
    }
    void readRunning();
  }, [serverStatus, readRunning]);

  const clearPlugins = useCallback(() => setPlugins([]), []);
  return { status, running, checking, plugins, pluginsLoading, readStatus, readRunning, loadPlugins, clearPlugins };
}

type Framework = ReturnType<typeof useFramework>;

function StatusCard({ status }: { status: FrameworkStatus | null }) {
  const installed = Boolean(status?.is_installed);
  return (
    <section className="arkapi-card" aria-labelledby="arkapi-status-title">
      <div className="arkapi-card-head">
        <h2 id="arkapi-status-title">ArkAPI Status</h2>
        <span className={`badge ${installed ? "badge-green" : "badge-grey"}`} data-testid="arkapi-status-badge">
          {installed ? "Installed" : "Not Installed"}
        </span>
      </div>
      {installed ? (
        <div className="arkapi-facts">
          <p>ArkAPI is installed and ready to use</p>
          <p>
            <span className="muted">Installed Version:</span> <span data-testid="arkapi-version">{frameworkVersionText(status?.version)}</span>
          </p>
          <p>
            <span className="muted">Install Path:</span> <code>{status?.install_path}</code>
          </p>
        </div>
      ) : (
        <p className="muted">ArkAPI is not installed. Install it to enable plugin support and enhanced server features.</p>
      )}
    </section>
  );
}

function ExistingPluginsDialog(props: { names: string[] | null; busy: boolean; onClose: () => void; onInstall: (preserve: string[]) => void }) {
  const names = props.names ?? [];
  return (
    <Modal
      open={props.names !== null}
      onOpenChange={(o) => !o && !props.busy && props.onClose()}
      title="Existing Plugin Detected"
      description="ArkAPI comes bundled with a default Permissions plugin, but you already have one installed."
      footer={
        <>
          <button className="button button-ghost" disabled={props.busy} onClick={props.onClose}>
            Cancel
          </button>
          <BusyButton className="button button-ghost" busy={props.busy} label="Use Default" busyLabel="Installing..." onClick={() => props.onInstall([])} />
          <BusyButton className="button" busy={props.busy} label="Keep Existing" busyLabel="Installing..." onClick={() => props.onInstall(names)} />
        </>
      }
    >
      <p>Found existing plugins:</p>
      <ul className="arkapi-list">
        {names.map((n) => (
          <li key={n}>
            <code>{n}</code>
          </li>
        ))}
      </ul>
      <p>Would you like to keep your existing plugin configuration or replace it with the default one that comes with ArkAPI?</p>
    </Modal>
  );
}

function UninstallDialog(props: { open: boolean; busy: boolean; onClose: () => void; onUninstall: (deletePlugins: boolean) => void }) {
  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => !o && !props.busy && props.onClose()}
      title="Uninstall ArkAPI"
      description="Choose whether to keep or delete your plugin configurations."
      footer={
        <>
          <button className="button button-ghost" disabled={props.busy} onClick={props.onClose}>
            Cancel
          </button>
          <BusyButton className="button button-destructive" busy={props.busy} label="Delete All" busyLabel="Uninstalling..." onClick={() => props.onUninstall(true)} />
          <BusyButton className="button" busy={props.busy} label="Keep Plugins" busyLabel="Uninstalling..." onClick={() => props.onUninstall(false)} />
        </>
      }
    >
      <p className="notice" role="note">
        <AlertTriangle size={14} aria-hidden="true" /> This will remove ArkAPI core files from your server. You can choose to keep your plugin folder (including Permissions and any other plugins)
        for future reinstallation.
      </p>
      <p>
        <strong>Keep Plugins:</strong> Preserves your Plugins folder so configurations are retained if you reinstall ArkAPI later.
      </p>
      <p>
        <strong>Delete All:</strong> Completely removes ArkAPI including all plugins and their configurations.
      </p>
    </Modal>
  );
}

function UpdateDialog(props: {
  release: FrameworkRelease | null;
  installed: string | null | undefined;
  running: boolean;
  busy: boolean;
  onClose: () => void;
  onUpdate: () => void;
}) {
  const r = props.release;
  return (
    <Modal
      open={r !== null}
      onOpenChange={(o) => !o && !props.busy && props.onClose()}
      title="ArkAPI Update Available"
      description="A new version of ArkAPI is available for download."
      footer={
        <>
          <button className="button button-ghost" disabled={props.busy} onClick={props.onClose}>
            Cancel
          </button>
          <BusyButton
            className="button"
            busy={props.busy}
            disabled={props.running}
            label={props.running ? "Stop Server to Update" : "Update ArkAPI"}
            busyLabel="Updating..."
            onClick={props.onUpdate}
          />
        </>
      }
    >
      {r && (
        <>
          <div className="arkapi-versions">
            <div>
              <span className="muted">Current Version</span>
              <strong>v{props.installed}</strong>
            </div>
            <div>
              <span className="muted">Latest Version</span>
              <strong>{latestVersionText(r.tag_name)}</strong>
            </div>
          </div>
          <p>
            <span className="muted">Release Information</span> {r.name}
          </p>
          <p className="notice" role="note">
            <strong>Important:</strong> The server must be stopped before updating ArkAPI. The update process will replace ArkAPI core files while preserving your plugin configurations.
          </p>
          {props.running && (
            <p className="notice arkapi-running" role="alert">
              <strong>Server is currently running.</strong> Please stop the server before updating ArkAPI.
            </p>
          )}
        </>
      )}
    </Modal>
  );
}

function ManagementCard({ profile, installPath, fw, changed }: { profile: PageProfile; installPath: string; fw: Framework; changed: () => Promise<void> }) {
  const installed = Boolean(fw.status?.is_installed);
  const [checkingUpdate, setCheckingUpdate] = useState(false);
  const [release, setRelease] = useState<FrameworkRelease | null>(null);
  const [updating, setUpdating] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [existing, setExisting] = useState<string[] | null>(null);
  const [uninstallOpen, setUninstallOpen] = useState(false);
  const [uninstalling, setUninstalling] = useState(false);

  const configure = () => call("configure_arkapi_for_profile", { profileUuid: profile.uuid });

  const checkUpdate = async () => {
    setCheckingUpdate(true);
    try {
      const r = await call("check_arkapi_update", { installPath });
      if (r) {
        await fw.readRunning();
        setRelease(r);
      } else toast.success("ArkAPI is up to date!");
    } catch (e) {
      toast.error(updateCheckFailure(e));
    } finally {
      setCheckingUpdate(false);
    }
  };

  const install = async (preservePlugins: string[]) => {
    setInstalling(true);
    try {
      await call("install_arkapi", { installPath, preservePlugins });
      toast.success("ArkAPI installed successfully!");
      try {
        await configure();
        toast.success("ArkAPI configured successfully!");
      } catch (e) {
        console.error("[ARKAPI] configuration after install failed:", e);
        toast.error("ArkAPI installed but configuration failed");
      }
      setExisting(null);
      await changed();
    } catch (e) {
      toast.error(`Failed to install ArkAPI: ${errorText(e)}`);
    } finally {
      setInstalling(false);
    }
  };

  const startInstall = async () => {
    let names: string[];
    try {
      names = (await call("check_existing_arkapi_plugins", { installPath })) ?? [];
    } catch (e) {
      toast.error(`Failed to check existing plugins: ${errorText(e)}`);
      return;
    }
    if (names.length > 0) setExisting(names);
    else await install([]);
  };

  const uninstall = async (deletePlugins: boolean) => {
    setUninstalling(true);
    try {
      await call("uninstall_arkapi", { installPath, deletePlugins });
      toast.success(deletePlugins ? "ArkAPI uninstalled successfully (including plugins)!" : "ArkAPI uninstalled successfully (plugins preserved)!");
      setUninstallOpen(false);
      await configure().catch((e: unknown) => console.error("[ARKAPI] configuration after uninstall failed:", e));
      await changed();
    } catch (e) {
      toast.error(`Failed to uninstall ArkAPI: ${errorText(e)}`);
    } finally {
      setUninstalling(false);
    }
  };

  const update = async () => {
    if (await fw.readRunning()) {
      toast.error("Cannot update ArkAPI while server is running. Please stop the server first.");
      return;
    }
    setUpdating(true);
    try {
      await call("update_arkapi", { installPath });
      toast.success("ArkAPI updated successfully!");
      setRelease(null);
      await configure().catch((e: unknown) => console.error("[ARKAPI] configuration after update failed:", e));
      await changed();
    } catch (e) {
      toast.error(`Failed to update ArkAPI: ${errorText(e)}`);
    } finally {
      setUpdating(false);
    }
  };

  return (
    <section className="arkapi-card" aria-labelledby="arkapi-management-title">
      <h2 id="arkapi-management-title">ArkAPI Management</h2>
      {installed && (
        <div className="arkapi-row">
          <div>
            <h3>Updates</h3>
            <p className="muted">Check for and install ArkAPI updates</p>
          </div>
          <button className="button button-ghost" disabled={checkingUpdate} onClick={() => void checkUpdate()} aria-busy={checkingUpdate}>
            <RefreshCw size={14} className={checkingUpdate ? "spin" : undefined} /> Check for Updates
          </button>
        </div>
      )}
      <div className="arkapi-buttons">
        {installed ? (
          <button
            className="button button-destructive"
            disabled={uninstalling || fw.running}
            title={fw.running ? "Stop the server to uninstall" : undefined}
            onClick={() => setUninstallOpen(true)}
          >
            {uninstalling ? <Loader2 size={14} className="spin" /> : <Trash2 size={14} />} {uninstalling ? "Uninstalling..." : "Uninstall ArkAPI"}
          </button>
        ) : (
          <button className="button" disabled={installing} onClick={() => void startInstall()} aria-busy={installing}>
            {installing ? <Loader2 size={14} className="spin" /> : <Download size={14} />} {installing ? "Installing..." : "Install ArkAPI"}
          </button>
        )}
        <button className="button button-ghost" onClick={() => void openExternal(FRAMEWORK_PROJECT_URL)}>
          <LinkIcon size={14} /> View on GitHub
        </button>
      </div>
      <p className="notice" role="note">
        <strong>Important:</strong> When ArkAPI is installed, the server will automatically use the AsaApiLoader.exe instead of ArkAscendedServer.exe, and the "Enable Old Console" setting
        will be automatically enabled and locked as it&apos;s required for ArkAPI to function properly.
      </p>
      <ExistingPluginsDialog names={existing} busy={installing} onClose={() => setExisting(null)} onInstall={(p) => void install(p)} />
      <UninstallDialog open={uninstallOpen} busy={uninstalling} onClose={() => setUninstallOpen(false)} onUninstall={(d) => void uninstall(d)} />
      <UpdateDialog release={release} installed={fw.status?.version} running={fw.running} busy={updating} onClose={() => setRelease(null)} onUpdate={() => void update()} />
    </section>
  );
}

function SupportModCard({ profile }: { profile: PageProfile }) {
  const cmd = useCommandLine();
  const mods = cmd.getArgument("mods");
  const passive = cmd.getArgument("passivemods");
  const modsText = mods?.enabled ? (mods.value ?? "") : "";
  const passiveText = passive?.enabled ? (passive.value ?? "") : "";
  const present = hasSupportMod(modsText, passiveText);
  const [broadcast, setBroadcast] = useState(false);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState<"add" | "remove" | null>(null);
  const wasPresent = useRef<boolean | null>(null);

  const writeBroadcast = useCallback(
    (on: boolean) => call("update_arkapi_settings", { profileUuid: profile.uuid, request: { use_broadcast_command: on } }),
    [profile.uuid],
  );

  useEffect(() => {
    if (!present) return;
    let live = true;
    setLoading(true);
    call("get_or_create_arkapi_settings", { profileUuid: profile.uuid })
      .then((s) => live && setBroadcast(s.use_broadcast_command))
      .catch((e: unknown) => {
        console.error("[ARKAPI] broadcast setting read failed:", e);
        if (live) setBroadcast(false);
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [present, profile.uuid]);

  // The mod leaving by any editor (this card, the Mods tab, a reload) ends the broadcast option.
  useEffect(() => {
    if (cmd.config === null) return;
    if (wasPresent.current === true && !present) {
      setBroadcast(false);
      writeBroadcast(false).catch((e: unknown) => console.error("[ARKAPI] could not switch the broadcast command off:", e));
    }
    wasPresent.current = present;
  }, [present, cmd.config, writeBroadcast]);

  const toggle = async (on: boolean) => {
    setBroadcast(on);
    try {
      await writeBroadcast(on);
      toast.success(`Broadcast setting ${on ? "enabled" : "disabled"}`);
    } catch (e) {
      console.error("[ARKAPI] broadcast setting save failed:", e);
      setBroadcast(!on);
      toast.error("Failed to save broadcast setting");
    }
  };

  const edit = (kind: "add" | "remove") => {
    setBusy(kind);
    try {
      cmd.updateRelatedArguments(kind === "add" ? addSupportModEdits(modsText) : removeSupportModEdits(modsText, passiveText));
      toast.success(kind === "add" ? "ArkAPI mod added successfully!" : "ArkAPI mod removed successfully!");
    } catch (e) {
      toast.error(`Failed to ${kind} ArkAPI mod: ${errorText(e)}`);
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="arkapi-card" aria-labelledby="arkapi-mod-title">
      <div className="arkapi-card-head">
        <h2 id="arkapi-mod-title">ArkAPI Mod Support</h2>
        <span className={`badge ${present ? "badge-green" : "badge-grey"}`} data-testid="arkapi-mod-badge">
          {present ? "Installed" : "Not Installed"}
        </span>
      </div>
      <p className="muted">{present ? "The ArkAPI mod is installed and provides enhanced functionality." : "The ArkAPI mod provides additional functionality for ArkAPI servers."}</p>
      <p>
        <span className="muted">Mod ID:</span> <code>{MOD_ID}</code>
      </p>
      {present && (
        <SwitchField
          label="Use broadcast command"
          description="Use broadcast instead of serverchat for RCON messages"
          checked={broadcast}
          disabled={loading}
          onCheckedChange={(v) => void toggle(v)}
        />
      )}
      <div className="arkapi-buttons">
        {present ? (
          <BusyButton className="button button-destructive" busy={busy === "remove"} label="Remove ArkAPI Mod" busyLabel="Removing..." onClick={() => edit("remove")} />
        ) : (
          <BusyButton className="button" busy={busy === "add"} disabled={cmd.config === null} label="Add ArkAPI Mod" busyLabel="Adding..." onClick={() => edit("add")} />
        )}
        <button className="button button-ghost" onClick={() => void openExternal(SUPPORT_MOD_URL)}>
          <LinkIcon size={14} /> View Mod
        </button>
      </div>
      <p className="notice notice-blue" role="note">
        <strong>Recommended:</strong> This mod provides additional functionality for ArkAPI servers including enhanced commands and features. It&apos;s optional but recommended for the best
        ArkAPI experience.
      </p>
    </section>
  );
}

function PluginsCard({ fw, onConfig }: { fw: Framework; onConfig: (p: PluginEntry) => void }) {
  const openFolder = async (p: PluginEntry) => {
    try {
      await call("open_plugin_folder", { folderPath: p.folder_path });
    } catch (e) {
      console.error("[ARKAPI] open folder failed:", e);
      toast.error("Failed to open plugin folder");
    }
  };
  return (
    <section className="arkapi-card" aria-labelledby="arkapi-plugins-title">
      <div className="arkapi-card-head">
        <h2 id="arkapi-plugins-title">Installed Plugins</h2>
        <button className="button button-ghost" disabled={fw.pluginsLoading} onClick={() => void fw.loadPlugins()}>
          <RefreshCw size={14} className={fw.pluginsLoading ? "spin" : undefined} /> Refresh
        </button>
      </div>
      {fw.pluginsLoading ? (
        <p className="muted" role="status">
          <Loader2 size={14} className="spin" /> Loading plugins...
        </p>
      ) : fw.plugins.length === 0 ? (
        <div className="arkapi-empty">
          <p>No plugins found</p>
          <p className="muted">Install plugins in the ArkApi/Plugins directory</p>
        </div>
      ) : (
        <div className="arkapi-table-wrap">
          <table className="table arkapi-table" aria-label="Installed plugins">
            <thead>
              <tr>
                <th>Plugin Name</th>
                <th>Version</th>
                <th>Description</th>
                <th>Min API</th>
                <th>Folder</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {fw.plugins.map((p) => (
                <tr key={p.name}>
                  <td>{p.full_name}</td>
                  <td>{pluginVersionText(p.version)}</td>
                  <td>{p.description}</td>
                  <td>{pluginVersionText(p.min_api_version)}</td>
                  <td>
                    <code>{p.name}</code>
                  </td>
                  <td className="arkapi-actions">
                    <button className="button button-ghost" disabled={!p.has_config} aria-label={`Config of ${p.full_name}`} onClick={() => onConfig(p)}>
                      <Settings size={14} /> Config
                    </button>
                    <button className="button button-ghost" aria-label={`Folder of ${p.full_name}`} onClick={() => void openFolder(p)}>
                      <Folder size={14} /> Folder
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

function AboutCard() {
  const [open, setOpen] = useState(false);
  return (
    <section className="arkapi-card">
      <h2>
        <button className="arkapi-collapse" aria-expanded={open} aria-controls="arkapi-about" onClick={() => setOpen(!open)}>
          {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />} About ArkAPI
        </button>
      </h2>
      {open && (
        <div id="arkapi-about" className="arkapi-about">
          <p>ArkAPI is a powerful plugin framework for ARK: Reridore Ascended servers that enables:</p>
          <ul className="arkapi-list">
            <li>• Plugin support for enhanced server functionality</li>
            <li>• Advanced permission systems</li>
            <li>• Custom commands and features</li>
            <li>• Server-side modifications and enhancements</li>
          </ul>
          <p>
            <strong>Files installed:</strong>
          </p>
          <ul className="arkapi-list">
            <li>• AsaApiLoader.exe (replaces ArkAscendedServer.exe as launcher)</li>
            <li>• ArkApi/ directory with core API files</li>
            <li>• Required DLL files and dependencies</li>
            <li>• Default Permissions plugin</li>
          </ul>
          <p>
            <strong>Note:</strong> Fresh installations include default plugins. Updates preserve existing plugin configurations and custom plugins.
          </p>
        </div>
      )}
    </section>
  );
}

export function ArkApiPanel({ profile }: { profile: PageProfile | null }) {
  if (!profile) return <p className="muted">No profile selected</p>;
  return <ArkApiPanelOf profile={profile} />;
}

function ArkApiPanelOf({ profile }: { profile: PageProfile }) {
  const installPath = profile.installPath ?? profile.install_path ?? "";
  const fw = useFramework(profile, installPath);
  const { refreshArkApiStatus } = useGlobalArkApiStatus();

  const changed = useCallback(async () => {
    let now: FrameworkStatus | null = null;
    const reloadStatus = async () => (now = await fw.readStatus());
    await afterFrameworkChange(profile, installPath, { reloadStatus, refreshProviderStatus: refreshArkApiStatus });
    if ((now as FrameworkStatus | null)?.is_installed) await fw.loadPlugins();
    else fw.clearPlugins();
  }, [profile, installPath, fw.readStatus, fw.loadPlugins, refreshArkApiStatus]);

  const [editing, setEditing] = useState<PluginEntry | null>(null);
  const openConfig = (p: PluginEntry) => {
    if (!p.has_config) toast.error("This plugin does not have a configuration file");
    else setEditing(p);
  };

  if (fw.checking)
    return (
      <div className="arkapi-panel" role="status">
        <p className="muted">
          <Loader2 size={14} className="spin" /> Checking ArkAPI status...
        </p>
      </div>
    );
  const installed = Boolean(fw.status?.is_installed);
  return (
    <div className="arkapi-panel" data-testid="arkapi-panel">
      <StatusCard status={fw.status} />
      <ManagementCard profile={profile} installPath={installPath} fw={fw} changed={changed} />
      {installed && <SupportModCard profile={profile} />}
      {installed && <LocalBridgeCard profile={profile} running={fw.running} />}
      {installed && <PluginsCard fw={fw} onConfig={openConfig} />}
      <AboutCard />
      <PluginConfigEditor plugin={editing} profileUuid={profile.uuid} installPath={installPath} onClose={() => setEditing(null)} />
    </div>
  );
}
