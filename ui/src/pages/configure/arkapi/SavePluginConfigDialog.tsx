import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { Modal } from "../../../controls/Modal";
import { call, errorText } from "../../../shell";
import type { PluginEntry } from "./arkapi-rules";
import { serverCountText, syncOutcome, type PluginConfigTarget } from "./plugin-config";

// Saves the edited config.json here, and copies it to the chosen servers that have the plugin too.
export function SavePluginConfigDialog(props: {
  open: boolean;
  plugin: PluginEntry;
  profileUuid: string;
  installPath: string;
  content: string;
  onBusy: (busy: boolean) => void;
  onSaved: () => void;
  onClose: () => void;
}) {
  const { plugin } = props;
  const [servers, setServers] = useState<PluginConfigTarget[]>([]);
  const [loading, setLoading] = useState(false);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState<"save" | "sync" | null>(null);

  useEffect(() => {
    if (!props.open) return;
    let live = true;
    setLoading(true);
    setChosen(new Set());
    call("get_servers_with_plugin", { pluginName: plugin.name, currentProfileUuid: props.profileUuid })
      .then((list) => live && setServers(list ?? []))
      .catch((e: unknown) => {
        if (!live) return;
        setServers([]);
        toast.error(`Failed to load servers with plugin: ${errorText(e)}`);
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [props.open, plugin.name, props.profileUuid]);

  const run = async (kind: "save" | "sync") => {
    if (kind === "sync" && chosen.size === 0) {
      toast.error("Please select at least one server to sync to");
      return;
    }
    setBusy(kind);
    props.onBusy(true);
    try {
      try {
        await call("write_plugin_config", { installPath: props.installPath, pluginName: plugin.name, content: props.content });
      } catch (e) {
        toast.error(`Failed to save configuration: ${errorText(e)}`);
        return;
      }
      props.onSaved();
      toast.success(`${plugin.full_name} configuration saved successfully!`);
      if (kind === "sync") {
        try {
          const answer = await call("sync_plugin_config", { sourceInstallPath: props.installPath, pluginName: plugin.name, targetProfileUuids: [...chosen] });
          const o = syncOutcome(plugin.full_name, answer);
          toast[o.kind](o.title, { description: o.description });
        } catch (e) {
          toast.error(`Failed to sync configuration: ${errorText(e)}`);
          return;
        }
      }
      props.onClose();
    } finally {
      setBusy(null);
      props.onBusy(false);
    }
  };

  const toggle = (uuid: string) =>
    setChosen((s) => {
      const next = new Set(s);
      if (next.has(uuid)) next.delete(uuid);
      else next.add(uuid);
      return next;
    });
  const allChosen = servers.length > 0 && chosen.size === servers.length;

  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => !o && busy === null && props.onClose()}
      title="Save Plugin Configuration"
      description="Choose whether to save only to this server or sync the configuration to other servers that have the same plugin."
      footer={
        <>
          <button className="button button-ghost" disabled={busy !== null} onClick={props.onClose}>
            Cancel
          </button>
          <button className="button button-ghost" disabled={busy !== null} onClick={() => void run("save")}>
            {busy === "save" && <Loader2 size={14} className="spin" />} Save Only
          </button>
          {servers.length > 0 && (
            <button className="button" disabled={busy !== null || chosen.size === 0} onClick={() => void run("sync")}>
              {busy === "sync" ? <Loader2 size={14} className="spin" /> : null} {busy === "sync" ? "Syncing..." : `Save & Sync (${chosen.size})`}
            </button>
          )}
        </>
      }
    >
      <p>
        <strong>{plugin.full_name}</strong> <span className="muted">v{plugin.version}</span>
      </p>
      <div className="arkapi-card-head">
        <h3>Servers with {plugin.full_name} installed</h3>
        <span className="badge badge-grey">{loading ? <Loader2 size={12} className="spin" /> : serverCountText(servers.length)}</span>
      </div>
      {loading ? (
        <p className="muted" role="status">
          Loading servers...
        </p>
      ) : servers.length === 0 ? (
        <p className="muted">No other servers found with {plugin.full_name} installed. You can only save to this server.</p>
      ) : (
        <>
          <div className="arkapi-card-head">
            <button className="button button-ghost button-small" onClick={() => setChosen(allChosen ? new Set() : new Set(servers.map((s) => s[0])))}>
              {allChosen ? "Deselect All" : "Select All"}
            </button>
            <span className="muted">{chosen.size} selected</span>
          </div>
          <ul className="arkapi-list plugin-config-servers">
            {servers.map(([uuid, name, path]) => (
              <li key={uuid}>
                <label>
                  <input type="checkbox" checked={chosen.has(uuid)} onChange={() => toggle(uuid)} /> {name} <code className="muted">{path}</code>
                </label>
              </li>
            ))}
          </ul>
        </>
      )}
    </Modal>
  );
}
