import { Loader2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { Modal } from "../../../controls/Modal";
import { BridgeServerItem, BridgeUpdateResults } from "../../../frame/plugins/bridge-update/BridgeUpdateParts";
import { isBlocked, type BridgeRelease, type BridgeServer, type BridgeUpdateResult } from "../../../frame/plugins/bridge-update/bridge-rules";
import { statusLabel } from "../../../frame/plugins/StatusDot";
import type { PageProfile } from "../../../services/profile-record";
import { call, errorText } from "../../../shell";
import { autoTestDue, isBridgeUpdate, pipeName, withV, withoutV, type Connection } from "./bridge-state";
import { updateCheckFailure } from "./arkapi-rules";
import { counted } from "../../../controls/counted";

// The bridge state of one profile, given whether its server runs.
export function useLocalBridge(profile: PageProfile, running: boolean) {
  const [installed, setInstalled] = useState<boolean | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [connection, setConnection] = useState<Connection>("unknown");
  const [update, setUpdate] = useState<BridgeRelease | null>(null);
  const [loading, setLoading] = useState(true);
  const [testing, setTesting] = useState(false);
  const ranSinceArmed = useRef(false);

  const read = useCallback(async () => {
    setLoading(true);
    try {
      const s = await call("get_local_bridge_status", { profileUuid: profile.uuid });
      const has = Boolean(s?.plugin_installed);
      setInstalled(has);
      if (has) setVersion(await call("get_local_bridge_plugin_version", { profileUuid: profile.uuid }).catch(() => null));
      else {
        setVersion(null);
        setConnection("unknown");
      }
    } catch (e) {
      console.error("[BRIDGE] status failed:", e);
      setInstalled(null);
    } finally {
      setLoading(false);
    }
  }, [profile.uuid]);

  useEffect(() => {
    ranSinceArmed.current = false;
    setConnection("unknown");
    setUpdate(null);
    void read();
  }, [read]);

  useEffect(() => {
    if (running) return;
    setConnection("unknown");
    ranSinceArmed.current = false;
  }, [running]);

  useEffect(() => {
    if (!autoTestDue({ running, installed: Boolean(installed), connection, testing, ranSinceArmed: ranSinceArmed.current })) return;
    ranSinceArmed.current = true;
    setTesting(true);
    call("test_local_bridge_connection", { profileUuid: profile.uuid })
      .then((ok) => setConnection(ok ? "connected" : "disconnected"))
      .catch(() => setConnection("disconnected"))
      .finally(() => setTesting(false));
  }, [running, installed, connection, testing, profile.uuid]);

  return { installed, version, setVersion, connection, setConnection, update, setUpdate, loading, testing, setTesting, read };
}

type Bridge = ReturnType<typeof useLocalBridge>;

// The other servers that have the plugin, each to be chosen for the update unless it is between
// states; "Select All" takes every one listed, and an update waits until none chosen is blocked.
function OtherBridgeServers({
  servers,
  loading,
  selected,
  onChange,
}: {
  servers: readonly BridgeServer[];
  loading: boolean;
  selected: ReadonlySet<string>;
  onChange: (next: ReadonlySet<string>) => void;
}) {
  const allChosen = servers.length > 0 && servers.every((s) => selected.has(s.profile_uuid));
  return (
    <section className="plugin-section" aria-label="Other Servers with Plugin">
      <div className="plugin-row plugin-row-between">
        <h3 className="plugin-section-title">Other Servers with Plugin</h3>
        {servers.length > 0 && (
          <button type="button" className="button button-ghost button-small" onClick={() => onChange(allChosen ? new Set() : new Set(servers.map((s) => s.profile_uuid)))}>
            {allChosen ? "Deselect All" : "Select All"}
          </button>
        )}
      </div>
      {loading ? (
        <p className="muted" role="status">
          Loading servers...
        </p>
      ) : servers.length === 0 ? (
        <p className="muted">No other servers have this plugin installed</p>
      ) : (
        <ul className="plugin-server-list">
          {servers.map((s) => (
            <BridgeServerItem key={s.profile_uuid} server={s} testId="bridge-other-server" selected={selected} onChange={onChange} />
          ))}
        </ul>
      )}
    </section>
  );
}

function BridgeUpdateDialog({ profile, running, bridge }: { profile: PageProfile; running: boolean; bridge: Bridge }) {
  const release = bridge.update;
  const [others, setOthers] = useState<BridgeServer[]>([]);
  const [loadingOthers, setLoadingOthers] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [current, setCurrent] = useState(true);
  const [updating, setUpdating] = useState(false);
  const [results, setResults] = useState<{ currentRan: boolean; list: BridgeUpdateResult[] } | null>(null);

  useEffect(() => {
    if (!release) return;
    setLoadingOthers(true);
    call("get_servers_with_local_bridge_plugin", { currentProfileUuid: profile.uuid })
      .then(setOthers)
      .catch(() => setOthers([]))
      .finally(() => setLoadingOthers(false));
  }, [release, profile.uuid]);

  const close = () => {
    setSelected(new Set());
    setResults(null);
    setCurrent(true);
    bridge.setUpdate(null);
  };

  const chosenOthers = others.filter((s) => selected.has(s.profile_uuid));
  const count = (current ? 1 : 0) + chosenOthers.length;
  const blockedChosen = chosenOthers.filter(isBlocked);
  const blocked = blockedChosen.length > 0;
  const hotReload = (current && running) || chosenOthers.some((s) => s.server_status === "Online");

  const run = async () => {
    if (!release) return;
    setUpdating(true);
    const tag = withV(release.tag_name);
    let currentRan = false;
    let list: BridgeUpdateResult[] = [];
    try {
      if (current) {
        try {
          const [own] = (await call("update_local_bridge_plugin_multi", { profileUuids: [profile.uuid], useArkapiForUuids: running ? [profile.uuid] : [] })) ?? [];
          // The call fails as a whole only for a download; this server's own failure is in its result.
          if (own && !own.success) throw own.error || "Unknown error";
          toast.success(running ? "Local Bridge plugin updated with hot-reload! Changes will apply on next restart." : "Local Bridge plugin updated successfully!");
          bridge.setVersion(tag);
          currentRan = true;
        } catch (e) {
          toast.error(`Failed to update plugin: ${errorText(e)}`);
        }
      }
      const targets = chosenOthers.filter((s) => !isBlocked(s));
      if (targets.length > 0) {
        try {
          list =
            (await call("update_local_bridge_plugin_multi", {
              profileUuids: targets.map((s) => s.profile_uuid),
              useArkapiForUuids: targets.filter((s) => s.server_status === "Online").map((s) => s.profile_uuid),
            })) ?? [];
          const failed = list.filter((r) => !r.success).length;
          const ok = list.length - failed;
          if (failed === 0) toast.success(`Plugin updated on ${counted(ok, "server")} successfully!`);
          else if (ok === 0) toast.error(`Failed to update plugin on all ${counted(failed, "server")}`);
          else toast.warning(`Updated ${counted(ok, "server")}, ${failed} failed`);
        } catch (e) {
          toast.error(`Failed to update plugin: ${errorText(e)}`);
        }
      }
      setResults({ currentRan, list });
    } finally {
      setUpdating(false);
    }
  };

  const failedAny = (results?.list ?? []).some((r) => !r.success);
  return (
    <Modal
      open={release !== null}
      onOpenChange={(o) => !o && !updating && close()}
      title="Plugin Update Available"
      description={results ? "Update operation complete" : "A new version of the Local Bridge plugin is available."}
      footer={
        results ? (
          <button className="button" onClick={close}>
            {failedAny ? "Close" : "Done"}
          </button>
        ) : (
          <>
            <button className="button button-ghost" disabled={updating} onClick={close}>
              Cancel
            </button>
            <button className="button" disabled={updating || count === 0 || blocked} onClick={() => void run()}>
              {updating && <Loader2 size={14} className="spin" />} {updating ? "Updating..." : `Update ${counted(count, "server")}`}
            </button>
          </>
        )
      }
    >
      {results ? (
        <>
          {results.currentRan && <p>Current server updated. </p>}
          {results.list.length > 0 && <BridgeUpdateResults results={results.list} />}
        </>
      ) : (
        <>
          <p>
            <span className="muted">Current version:</span> {bridge.version}
          </p>
          <p>
            <span className="muted">Latest version:</span> <span data-testid="bridge-latest">{release?.tag_name}</span>
          </p>
          <section className="arkapi-card" aria-label="Current Server">
            <h3>Current Server</h3>
            <label className="arkapi-row">
              <span>
                <input type="checkbox" checked={current} onChange={(e) => setCurrent(e.target.checked)} /> {profile.name}{" "}
                <span className="badge badge-grey">This server</span> <span className="muted">v{withoutV(bridge.version)}</span>
              </span>
              <span>
                {running ? "Online" : "Offline"} {running && <span className="badge badge-green">Hot-reload</span>}
              </span>
            </label>
          </section>
          <OtherBridgeServers servers={others} loading={loadingOthers} selected={selected} onChange={setSelected} />
          {hotReload && (
            <div className="plugin-note-blue small">
              Running servers will be updated using <code>.arkapi</code> hot-reload. DLL files are renamed to <code>.dll.arkapi</code> and changes apply on next server restart.
            </div>
          )}
          {blocked && (
            <div className="plugin-note-red small" role="alert">
              Some servers are in transitional states and cannot be updated:
              <br />
              {blockedChosen.map((s) => `${s.profile_name} (${statusLabel(s.server_status)})`).join(", ")}
            </div>
          )}
        </>
      )}
    </Modal>
  );
}

// The companion plugin's card: installed and reachable, tested, installed or removed, and updated
// here and on the other servers that have it.
export function LocalBridgeCard({ profile, running }: { profile: PageProfile; running: boolean }) {
  const bridge = useLocalBridge(profile, running);
  const [busy, setBusy] = useState<"install" | "uninstall" | "check" | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const { installed, version, connection } = bridge;

  const test = async () => {
    bridge.setTesting(true);
    try {
      const ok = Boolean(await call("test_local_bridge_connection", { profileUuid: profile.uuid }));
      bridge.setConnection(ok ? "connected" : "disconnected");
      if (ok) toast.success("Local Bridge connection successful!");
      else toast.error("Local Bridge connection failed. Is the server running with the plugin loaded?");
    } catch (e) {
      bridge.setConnection("disconnected");
      toast.error(`Connection test failed: ${errorText(e)}`);
    } finally {
      bridge.setTesting(false);
    }
  };

  const install = async () => {
    setBusy("install");
    try {
      await call("install_local_bridge_plugin", { profileUuid: profile.uuid });
      toast.success("Local Bridge plugin installed successfully! Restart the server to activate.");
      await bridge.read();
    } catch (e) {
      toast.error(`Failed to install plugin: ${errorText(e)}`);
    } finally {
      setBusy(null);
    }
  };

  const uninstall = async () => {
    setBusy("uninstall");
    try {
      await call("uninstall_local_bridge_plugin", { profileUuid: profile.uuid });
      toast.success("Local Bridge plugin uninstalled successfully!");
      bridge.setConnection("unknown");
      bridge.setVersion(null);
      bridge.setUpdate(null);
      await bridge.read();
    } catch (e) {
      toast.error(`Failed to uninstall plugin: ${errorText(e)}`);
    } finally {
      setBusy(null);
    }
  };

  const checkUpdate = async () => {
    if (!version) return;
    setBusy("check");
    try {
      const r = await call("get_latest_local_bridge_release", {});
      if (isBridgeUpdate(version, r.tag_name)) {
        bridge.setUpdate(r);
        toast.info(`Plugin update available: ${r.tag_name}`);
      } else toast.success("Plugin is up to date!");
    } catch (e) {
      toast.error(updateCheckFailure(e));
    } finally {
      setBusy(null);
    }
  };

  const connectionBadge = !running
    ? ["Server Offline", "badge-grey"]
    : bridge.testing && connection === "unknown"
      ? ["Checking...", "badge-grey"]
      : connection === "connected"
        ? ["Connected", "badge-green"]
        : connection === "disconnected"
          ? ["Disconnected", "badge-red"]
          : ["Checking...", "badge-grey"];

  return (
    <section className="arkapi-card" aria-labelledby="arkapi-bridge-title" data-testid="bridge-card">
      <div className="arkapi-card-head">
        <h2 id="arkapi-bridge-title">Local Control Bridge</h2>
        <span className="arkapi-buttons">
          <span className={`badge ${installed ? "badge-green" : "badge-grey"}`}>{installed ? "Installed" : "Not Installed"}</span>
          {installed && (
            <span className={`badge ${connectionBadge[1]}`} data-testid="bridge-connection">
              {connectionBadge[0]}
            </span>
          )}
        </span>
      </div>
      <p className="muted">Uses Named Pipes instead of RCON for faster, more reliable server communication. Automatically enabled when the plugin is installed.</p>
      {bridge.loading ? (
        <Loader2 size={16} className="spin" aria-label="Loading" />
      ) : installed ? (
        <>
          <p>
            <span className="muted">Version:</span> <span data-testid="bridge-version">{version}</span>
          </p>
          <p>
            <span className="muted">Pipe Name:</span> <code>{pipeName(profile.uuid)}</code>
          </p>
          <div className="arkapi-row">
            <div>
              <h3>Updates</h3>
              <p className="muted">Check for and install plugin updates</p>
            </div>
            <button className="button button-ghost" disabled={busy === "check" || !version} onClick={() => void checkUpdate()} aria-label="Check for Updates of the Local Bridge plugin">
              <RefreshCw size={14} className={busy === "check" ? "spin" : undefined} /> Check for Updates
            </button>
          </div>
          <div className="arkapi-buttons">
            <button className="button button-ghost" disabled={bridge.testing || !running} title={running ? undefined : "Server must be running to test connection"} onClick={() => void test()}>
              {bridge.testing ? "Testing..." : "Test Connection"}
            </button>
            <button className="button button-destructive" disabled={busy === "uninstall" || running} title={running ? "Stop the server to uninstall" : undefined} onClick={() => setConfirmOpen(true)}>
              {busy === "uninstall" ? "Uninstalling..." : "Uninstall Plugin"}
            </button>
          </div>
          {running && connection === "disconnected" && (
            <div className="notice" role="alert">
              Cannot connect to the Local Bridge. Make sure:
              <ul>
                <li>The plugin is loaded (check server logs)</li>
                <li>ArkApi is installed and working</li>
                <li>The server has fully started</li>
              </ul>
            </div>
          )}
        </>
      ) : (
        <>
          <p>
            The <code>VelkorServerManagerHelper</code> plugin enables faster server communication without requiring RCON ports. When installed, it will be automatically configured on
            server start.
          </p>
          <div className="arkapi-buttons">
            <button className="button" disabled={busy === "install"} onClick={() => void install()}>
              {busy === "install" ? "Installing..." : "Install Plugin"}
            </button>
          </div>
        </>
      )}
      <ConfirmDialog
        open={confirmOpen}
        onOpenChange={setConfirmOpen}
        title="Uninstall Local Bridge Plugin"
        description="Are you sure you want to uninstall the Local Bridge plugin? This will delete the plugin folder and all its configuration files."
        actionLabel="Uninstall"
        destructive
        onConfirm={() => void uninstall()}
      >
        <p className="muted">You can reinstall the plugin at any time by clicking the Install button.</p>
      </ConfirmDialog>
      <BridgeUpdateDialog profile={profile} running={running} bridge={bridge} />
    </section>
  );
}
