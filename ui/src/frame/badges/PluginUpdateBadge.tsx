import { useCallback, useEffect, useRef, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { notifyError } from "../../controls/toast";
import { useMountedRef } from "../../services/use-mounted";
import { call } from "../../shell";
import { BridgeUpdateList, BridgeUpdateResults } from "../plugins/bridge-update/BridgeUpdateParts";
import {
  isBlocked,
  outdatedServers,
  resultSummary,
  updateRequest,
  type BridgeRelease,
  type BridgeServer,
  type BridgeUpdateResult,
} from "../plugins/bridge-update/bridge-rules";
import { counted } from "../../controls/counted";

export const PLUGIN_CHECK_INTERVAL_MS = 3_600_000;

// The title bar's count of servers whose local-bridge plugin is behind the latest release, and the
// dialog that updates them in one go.
export function PluginUpdateBadge() {
  const mounted = useMountedRef();
  const [release, setRelease] = useState<BridgeRelease | null>(null);
  const [outdated, setOutdated] = useState<BridgeServer[]>([]);
  const [checking, setChecking] = useState(false);
  const [checkedOnce, setCheckedOnce] = useState(false);
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [results, setResults] = useState<BridgeUpdateResult[] | null>(null);
  const [updating, setUpdating] = useState(false);
  const running = useRef(false);

  const check = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    try {
      const [latest, servers] = await Promise.all([call("get_latest_local_bridge_release"), call("get_servers_with_local_bridge_plugin", { currentProfileUuid: "" })]);
      if (!mounted.current) return;
      setRelease(latest);
      setOutdated(outdatedServers(servers, latest));
    } catch (e) {
      console.error("[PluginUpdateCheck] Failed to check for updates:", e);
    } finally {
      running.current = false;
      if (mounted.current) {
        setChecking(false);
        setCheckedOnce(true);
      }
    }
  }, [mounted]);

  useEffect(() => {
    void check();
    const t = setInterval(() => void check(), PLUGIN_CHECK_INTERVAL_MS);
    return () => clearInterval(t);
  }, [check]);

  const show = () => {
    setSelected(new Set(outdated.filter((s) => !isBlocked(s)).map((s) => s.profile_uuid)));
    setResults(null);
    setOpen(true);
  };
  const close = () => {
    setOpen(false);
    setSelected(new Set());
    setResults(null);
  };
  const update = async () => {
    const request = updateRequest(outdated, selected);
    setUpdating(true);
    try {
      const reply = await call("update_local_bridge_plugin_multi", request);
      const list = Array.isArray(reply) ? reply : [];
      if (!mounted.current) return;
      setResults(list);
      const done = new Set(list.filter((r) => r.success).map((r) => r.profile_uuid));
      setOutdated((o) => o.filter((s) => !done.has(s.profile_uuid)));
    } catch (e) {
      console.error("[PluginUpdateCheck] Update failed:", e);
      notifyError("update plugins", e);
    } finally {
      if (mounted.current) setUpdating(false);
    }
  };

  const count = outdated.length;
  const chosen = outdated.filter((s) => selected.has(s.profile_uuid));
  const canUpdate = !updating && chosen.length > 0 && !chosen.some(isBlocked);
  const dialog = (
    <Modal
      open={open}
      onOpenChange={(o) => !o && !updating && close()}
      title="Plugin Updates Available"
      description={results ? "Update operation complete" : `${counted(count, "server")} have an outdated Local Bridge plugin.`}
      hideClose={updating}
      className="bridge-update-dialog"
      footer={
        results ? (
          <button type="button" className="button" onClick={close}>
            {resultSummary(results).failed === 0 ? "Done" : "Close"}
          </button>
        ) : (
          <>
            <button type="button" className="button button-ghost" disabled={updating} onClick={close}>
              Cancel
            </button>
            <BusyButton busy={updating} disabled={!canUpdate} label={`Update ${counted(chosen.length, "server")}`} busyLabel="Updating..." onClick={() => void update()} />
          </>
        )
      }
    >
      {results ? (
        <BridgeUpdateResults results={results} />
      ) : (
        <BridgeUpdateList release={release} servers={outdated} selected={selected} onChange={setSelected} onRefresh={() => void check()} refreshing={checking} />
      )}
    </Modal>
  );

  if (checking && checkedOnce && !open)
    return (
      <span className="badge badge-grey pulse" title="Checking plugin versions..." data-testid="plugin-update-badge">
        Checking Plugins...
      </span>
    );
  if (count === 0 && !open) return null;
  return (
    <>
      <button
        type="button"
        className="badge badge-orange pulse clickable"
        title={`${counted(count, "server")} have outdated plugins. Click to update.`}
        data-testid="plugin-update-badge"
        onClick={show}
      >
        {count} Plugin Update{count === 1 ? "" : "s"}
      </button>
      {dialog}
    </>
  );
}
