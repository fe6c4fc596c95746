import { useEffect, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../ConfirmDialog";
import { Modal } from "../Modal";
import type { Profile as BackendProfile } from "../../shell/contract";
import { call } from "../../shell";
import { syncFieldsOf, syncStepOf, syncSummary, type WipeSchedule } from "./wipe-schedule-rules";

// Copies one saved schedule to each chosen server: its schedule is replaced when it has one, else
// one is made, then switched to the source's state.
export async function syncSchedule(source: WipeSchedule, targets: readonly string[]): Promise<{ done: number; failed: number }> {
  const fields = syncFieldsOf(source);
  let done = 0;
  let failed = 0;
  for (const uuid of targets) {
    try {
      const listed = await call("get_server_wipe_schedules", { profileUuid: uuid });
      const step = syncStepOf(uuid, Array.isArray(listed) ? listed : [], source);
      const saved = (step.kind === "update" ? await call("update_server_wipe_schedule", { id: step.id, ...fields }) : await call("create_server_wipe_schedule", { profile_uuid: uuid, ...fields }));
      if (saved.enabled !== step.enabled) await call("toggle_server_wipe_schedule", { id: saved.id, enabled: step.enabled });
      done++;
    } catch (e) {
      console.error(`Failed to sync the wipe schedule to ${uuid}:`, e);
      failed++;
    }
  }
  return { done, failed };
}

export function SyncScheduleDialog({ open, onClose, source, profiles }: { open: boolean; onClose: () => void; source: WipeSchedule; profiles: readonly BackendProfile[] }) {
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (open) setChosen(new Set());
  }, [open]);
  const all = profiles.length > 0 && chosen.size === profiles.length;
  const flip = (uuid: string) =>
    setChosen((c) => {
      const next = new Set(c);
      if (next.has(uuid)) next.delete(uuid);
      else next.add(uuid);
      return next;
    });
  const run = async () => {
    if (chosen.size === 0) {
      toast.error("Please select at least one server to sync to");
      return;
    }
    setBusy(true);
    try {
      const { done, failed } = await syncSchedule(
        source,
        profiles.filter((p) => chosen.has(p.uuid)).map((p) => p.uuid),
      );
      const summary = syncSummary(done, failed);
      if (summary.ok) toast.success(summary.text);
      else toast.warning(summary.text);
      onClose();
    } finally {
      setBusy(false);
    }
  };
  const n = chosen.size;
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && !busy && onClose()}
      title="Sync Schedule to Other Servers"
      description="Apply the current wipe schedule configuration to other servers. These settings will be copied exactly as configured above."
      className="wipe-sync-dialog"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} disabled={n === 0} label={`Sync to ${n} ${n === 1 ? "Server" : "Servers"}`} busyLabel="Syncing..." onClick={() => void run()} />
        </>
      }
    >
      <section className="wipe-card" aria-label="Schedule to Sync">
        <h3 className="wipe-card-title">Schedule to Sync</h3>
        <p className="small">
          <strong>Type:</strong> {source.schedule_type}
        </p>
        <p className="small">
          <strong>Auto Restart:</strong> {source.auto_restart ? "Enabled" : "Disabled"}
        </p>
        {source.shutdown_reason && (
          <p className="small">
            <strong>Shutdown Reason:</strong> {source.shutdown_reason}
          </p>
        )}
      </section>
      {profiles.length === 0 ? (
        <div className="wipe-empty">
          <p>No other servers available</p>
          <p className="muted small">Create more server profiles to sync settings</p>
        </div>
      ) : (
        <div className="wipe-sync-list">
          <div className="wipe-row">
            <label className="wipe-check">
              <input type="checkbox" checked={all} onChange={() => setChosen(all ? new Set() : new Set(profiles.map((p) => p.uuid)))} />
              Select All
            </label>
            <span className="muted small" data-testid="sync-count">
              {n} / {profiles.length} selected
            </span>
          </div>
          {profiles.map((p) => (
            <label key={p.uuid} className="wipe-check wipe-sync-row">
              <input type="checkbox" checked={chosen.has(p.uuid)} onChange={() => flip(p.uuid)} />
              {p.name}
            </label>
          ))}
        </div>
      )}
    </Modal>
  );
}
