import { Loader2 } from "lucide-react";
import { useId, useState } from "react";
import { Modal } from "../../../controls/Modal";
import { OptionSelect } from "../../../controls/OptionSelect";
import { notifyError, notifySuccess } from "../../../controls/toast";
import { useLoadWhileOpen } from "../../../controls/use-load-while-open";
import { call } from "../../../shell";
import type { ServerDialogProps } from "./CrashDetectionSettingsDialog";
import {
  allCores,
  coreTooltip,
  coreUsage,
  invertCores,
  PRIORITY_OPTIONS,
  priorityOf,
  savedToast,
  sortedCores,
  type CoreUser,
  type Priority,
} from "./cpu-affinity";
import "./host-dialogs.css";

// One step of the opening read: a failure is logged and leaves the default.
async function readOr<T>(what: string, read: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await read();
  } catch (e) {
    console.error(`Failed to read ${what}:`, e);
    return fallback;
  }
}

function CoreBox({ core, checked, users, onChange }: { core: number; checked: boolean; users: CoreUser[]; onChange: (on: boolean) => void }) {
  const id = `${useId()}-core`;
  const tip = users.length > 0 ? coreTooltip(users) : "";
  return (
    <div className="cpu-core">
      <input id={id} type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <label htmlFor={id}>CPU {core}</label>
      {users.length > 0 && (
        <span className="cpu-badge" title={tip} data-testid={`core-badge-${core}`}>
          {users.length}
          <span className="sr-only"> {tip}</span>
        </span>
      )}
    </div>
  );
}

export function CpuAffinityDialog({ profile, open, onOpenChange }: ServerDialogProps) {
  const [saving, setSaving] = useState(false);
  const [count, setCount] = useState(0);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [priority, setPriority] = useState<Priority>("normal");
  const [usage, setUsage] = useState<Map<number, CoreUser[]>>(new Map());
  const uuid = profile.uuid;

  // Each read says its own failure and answers a fallback, so the whole read never fails.
  const loading = useLoadWhileOpen(
    open,
    "CPU affinity",
    async ({ live }) => {
      const n = await readOr("the CPU core count", () => call("get_cpu_core_count"), 0);
      const cores = await readOr("the CPU affinity", () => call("get_profile_cpu_affinity", { profileUuid: uuid }), []);
      const stored = await readOr("the process priority", () => call("get_profile_process_priority", { profileUuid: uuid }), null);
      if (!live()) return;
      const known = n > 0 ? n : 0;
      setCount(known);
      setSelected(new Set(cores.filter((c) => Number.isInteger(c) && c >= 0)));
      setPriority(priorityOf(stored));
      const all = await readOr("every profile's CPU affinity", () => call("get_all_profiles_cpu_affinity"), []);
      if (live()) setUsage(coreUsage(all, uuid, known));
    },
    () => undefined,
    [uuid],
  );

  const setCore = (core: number, on: boolean) =>
    setSelected((s) => {
      const next = new Set(s);
      if (on) next.add(core);
      else next.delete(core);
      return next;
    });

  const save = async () => {
    setSaving(true);
    try {
      const cores = sortedCores(selected);
      await call("set_profile_process_priority", { profileUuid: uuid, priority });
      await call("set_profile_cpu_affinity", { profileUuid: uuid, cores });
      notifySuccess(...savedToast(cores));
      onOpenChange(false);
    } catch (e) {
      notifyError("save CPU affinity", e);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !saving && onOpenChange(o)}
      title="Set CPU Affinity"
      description="Choose which CPU cores this server can use when it starts. Changes apply on next start."
      className="host-dialog"
      hideClose={saving}
      footer={
        <>
          <button className="button button-ghost" disabled={saving} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <button className="button" disabled={loading || saving} aria-busy={saving} onClick={() => void save()}>
            {saving && <Loader2 size={14} className="spin" aria-hidden />}
            {saving ? "Saving..." : "Save"}
          </button>
        </>
      }
    >
      {loading ? (
        <div className="spin-box" role="status">
          <Loader2 size={18} className="spin" aria-hidden /> Loading cores...
        </div>
      ) : count === 0 ? (
        <p className="muted">No CPU information available.</p>
      ) : (
        <div className="host-sections">
          <div className="setup-field">
            <span className="switch-label">Process Priority</span>
            <OptionSelect label="Process Priority" placeholder="Select priority" options={PRIORITY_OPTIONS} value={priority} onChange={(v) => setPriority(priorityOf(v))} />
          </div>
          <div className="cpu-buttons">
            <button className="button button-ghost" onClick={() => setSelected(allCores(count))}>
              Select All
            </button>
            <button className="button button-ghost" onClick={() => setSelected(new Set())}>
              Clear
            </button>
            <button className="button button-ghost" onClick={() => setSelected((s) => invertCores(s, count))}>
              Invert
            </button>
          </div>
          <p className="switch-description">Core badges show how many other servers have this core pinned (affinity set).</p>
          <div className="cpu-grid" role="group" aria-label="CPU cores">
            {Array.from({ length: count }, (_, core) => (
              <CoreBox key={core} core={core} checked={selected.has(core)} users={usage.get(core) ?? []} onChange={(on) => setCore(core, on)} />
            ))}
          </div>
        </div>
      )}
      <p className="switch-description">Tip: Leave all cores unselected to disable affinity and let Windows schedule freely.</p>
    </Modal>
  );
}
