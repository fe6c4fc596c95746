import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { Slider } from "../../controls/Slider";
import { SwitchField } from "../../controls/Switch";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { notifyError, notifySuccess } from "../../controls/toast";
import { call } from "../../shell";
import type { LogCleanupSettings } from "../../shell/contract";
import { DELETION_RANGES, deletionNotice, deletionRange, plural } from "./console-rules";

const TABS = [
  { value: "delete", label: "Delete Now" },
  { value: "cleanup", label: "Auto Cleanup" },
] as const;

function DeleteNow({ serverUuid, serverName, onDeleted, onClose }: { serverUuid: string; serverName: string; onDeleted: () => Promise<void>; onClose: () => void }) {
  const [value, setValue] = useState("7d");
  const [count, setCount] = useState<number | null>(null);
  const [counting, setCounting] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const range = deletionRange(value);

  useEffect(() => {
    let current = true;
    setCounting(true);
    setCount(null);
    call("count_game_logs_for_deletion", { profileUuid: serverUuid, days: range[2] === 0 ? null : range[2] })
      .then((n) => current && setCount(Number(n)))
      .catch((e) => console.error("Failed to count the logs to delete:", e))
      .finally(() => current && setCounting(false));
    return () => {
      current = false;
    };
  }, [serverUuid, range]);

  const remove = async () => {
    setDeleting(true);
    try {
      if (range[1] === "all") {
        await call("clear_server_game_logs", { profileUuid: serverUuid });
        notifySuccess(`All logs cleared for ${serverName}`);
      } else {
        await call("clear_old_game_logs_for_server", { profileUuid: serverUuid, days: range[2] });
        notifySuccess(`Logs older than ${range[0].toLowerCase()} cleared for ${serverName}`);
      }
      await onDeleted();
      onClose();
    } catch (e) {
      notifyError("delete logs", e);
    } finally {
      setDeleting(false);
    }
  };

  return (
    <div className="rcon-dialog-part">
      <label className="field-label">
        Time Range
        <select className="input" aria-label="Time Range" value={value} disabled={deleting} onChange={(e) => setValue(e.target.value)}>
          <option value="" disabled hidden>
            Select time range
          </option>
          {DELETION_RANGES.map(([label, v]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <div className="note-amber" data-testid="deletion-notice">
        <p>{deletionNotice(range)}</p>
        <p>{counting ? "Counting..." : count !== null ? `${plural(count, "log")} will be deleted.` : ""}</p>
      </div>
      <div className="modal-footer">
        <button type="button" className="button button-ghost" disabled={deleting} onClick={onClose}>
          Cancel
        </button>
        <BusyButton className="button button-destructive" busy={deleting} label="Delete Logs" busyLabel="Deleting..." onClick={() => void remove()} />
      </div>
    </div>
  );
}

function AutoCleanup({ onClose }: { onClose: () => void }) {
  const [settings, setSettings] = useState<LogCleanupSettings | null>(null);
  const [running, setRunning] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let current = true;
    Promise.all([call("get_log_cleanup_settings", {}), call("get_log_cleanup_service_status", {})])
      .then(([s, status]) => {
        if (!current) return;
        setSettings(s);
        setRunning(status === true);
      })
      .catch((e) => {
        if (!current) return;
        notifyError("load cleanup settings", e);
        setSettings({ enabled: false, retention_days: 30 });
      });
    return () => {
      current = false;
    };
  }, []);

  if (!settings)
    return (
      <div className="spin-box" role="status">
        <Loader2 size={18} className="spin" /> Loading settings...
      </div>
    );

  const save = async () => {
    setSaving(true);
    try {
      await call("set_log_cleanup_settings", { enabled: settings.enabled, retentionDays: settings.retention_days });
      notifySuccess("Log cleanup settings saved", `Retention period set to ${plural(settings.retention_days, "day")}`);
      setRunning((await call("get_log_cleanup_service_status", {})) === true);
    } catch (e) {
      notifyError("save cleanup settings", e);
    } finally {
      setSaving(false);
    }
  };

  const state = running ? ["Service Running", "badge-green pulse"] : settings.enabled ? ["Enabled (Stopped)", "badge-yellow"] : ["Disabled", "badge-neutral"];
  return (
    <div className="rcon-dialog-part">
      <SwitchField
        label="Enable Automatic Cleanup"
        description="Automatically delete old logs to save disk space"
        checked={settings.enabled}
        disabled={saving}
        onCheckedChange={(enabled) => setSettings({ ...settings, enabled })}
      />
      <span className={`badge ${state[1]}`} data-testid="cleanup-state">
        {state[0]}
      </span>
      {settings.enabled && (
        <>
          <Slider
            label={`Keep logs for: ${plural(settings.retention_days, "day")}`}
            value={settings.retention_days}
            min={1}
            max={365}
            step={1}
            disabled={saving}
            minLabel="1 day"
            maxLabel="365 days"
            onChange={(retention_days) => setSettings({ ...settings, retention_days })}
          />
          <div className="notice notice-blue">
            <p>Cleanup runs automatically every 6 hours</p>
            <p>Logs older than {plural(settings.retention_days, "day")} will be deleted from all servers.</p>
          </div>
        </>
      )}
      <div className="modal-footer">
        <button type="button" className="button button-ghost" disabled={saving} onClick={onClose}>
          Close
        </button>
        <BusyButton busy={saving} label="Save Settings" busyLabel="Saving..." onClick={() => void save()} />
      </div>
    </div>
  );
}

export function ManageLogsDialog(props: { serverUuid: string; serverName: string; onDeleted: () => Promise<void>; onClose: () => void }) {
  const [tab, setTab] = useState<string>("delete");
  return (
    <Modal open onOpenChange={(open) => !open && props.onClose()} title="Manage Logs" description={`Delete logs or configure automatic cleanup for ${props.serverName}`}>
      <Tabs label="Log management" idPrefix="manage-logs" items={TABS} value={tab} onChange={setTab} />
      <TabPanel idPrefix="manage-logs" value={tab}>
        {tab === "delete" ? <DeleteNow {...props} /> : <AutoCleanup onClose={props.onClose} />}
      </TabPanel>
    </Modal>
  );
}
