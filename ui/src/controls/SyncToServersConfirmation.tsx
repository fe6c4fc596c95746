import { Check, Loader2 } from "lucide-react";
import { useCallback, useState } from "react";
import { toast } from "sonner";
import { call } from "../shell";
import { Modal } from "./Modal";
import { syncButtonLabel, syncToast, syncToTargets, type SyncMember, type SyncTarget } from "./sync-to-servers";
import "./sync-to-servers.css";

// The sync step of a settings dialog: "Sync to Other Servers" loads the other profiles and opens
// the confirmation; the dialog itself stays open after the sync.
export function useSyncToServers<F>(profileUuid: string, member: SyncMember<F>, form: () => F) {
  const [open, setOpen] = useState(false);
  const [targets, setTargets] = useState<SyncTarget[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [progress, setProgress] = useState<number | null>(null);

  const start = useCallback(async () => {
    try {
      const all = (await call("list_profiles")) ?? [];
      setTargets(all.filter((p) => p.uuid !== profileUuid).map((p) => ({ uuid: p.uuid, name: p.name })));
      setSelected([]);
      setOpen(true);
    } catch (e) {
      console.error("Failed to load profiles:", e);
      toast.error("Failed to load profiles");
    }
  }, [profileUuid]);

  const sync = useCallback(async () => {
    if (selected.length === 0) {
      toast.error("Please select at least one server to sync to");
      return;
    }
    setProgress(0);
    try {
      const chosen = targets.filter((t) => selected.includes(t.uuid));
      const result = syncToast(await syncToTargets(member, form(), chosen, setProgress));
      const lines = result.description?.split("\n");
      const description = lines && (
        <div className="sync-failures">
          {lines.map((l, i) => (
            <div key={i}>{l}</div>
          ))}
        </div>
      );
      if (result.kind === "success") toast.success(result.title);
      else toast.warning(result.title, { description, duration: 10_000 });
      setOpen(false);
    } catch (e) {
      console.error("Failed to sync settings:", e);
      toast.error("Failed to sync settings");
    } finally {
      setProgress(null);
    }
  }, [selected, targets, member, form]);

  const syncing = progress !== null;
  const confirmation = (
    <SyncToServersConfirmation
      open={open}
      onOpenChange={(o) => !syncing && setOpen(o)}
      noun={member.noun}
      summary={open ? member.summary(form()) : []}
      targets={targets}
      selected={selected}
      onSelectedChange={setSelected}
      progress={progress}
      onSync={() => void sync()}
    />
  );
  return { start, syncing, confirmation };
}

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  noun: string;
  summary: { label: string; value: string }[];
  targets: SyncTarget[];
  selected: string[];
  onSelectedChange: (uuids: string[]) => void;
  // Targets done while a sync runs, else null.
  progress: number | null;
  onSync: () => void;
}

export function SyncToServersConfirmation(p: Props) {
  const syncing = p.progress !== null;
  const all = p.targets.length > 0 && p.selected.length === p.targets.length;
  const toggle = (uuid: string) =>
    p.onSelectedChange(p.selected.includes(uuid) ? p.selected.filter((u) => u !== uuid) : [...p.selected, uuid]);
  return (
    <Modal
      open={p.open}
      onOpenChange={p.onOpenChange}
      hideClose={syncing}
      className="sync-dialog"
      title="Sync Settings to Other Servers"
      description={`Apply the current ${p.noun} configuration to other servers. These settings will be copied exactly as configured above.`}
      footer={
        <>
          {syncing && (
            <span className="sync-progress muted" role="status">
              {p.progress} / {p.selected.length}
            </span>
          )}
          <button className="button button-ghost" disabled={syncing} onClick={() => p.onOpenChange(false)}>
            Cancel
          </button>
          <button className="button" disabled={syncing || p.selected.length === 0} aria-busy={syncing} onClick={p.onSync}>
            {syncing ? (
              <>
                <Loader2 size={14} className="spin" /> Syncing...
              </>
            ) : (
              syncButtonLabel(p.selected.length)
            )}
          </button>
        </>
      }
    >
      <section className="settings-card" aria-label="Settings to Sync">
        <h3 className="settings-section-title">Settings to Sync</h3>
        <dl className="sync-summary">
          {p.summary.map((r) => (
            <div key={r.label} className="sync-summary-row">
              <dt>{r.label}</dt>
              <dd>{r.value}</dd>
            </div>
          ))}
        </dl>
      </section>
      {p.targets.length === 0 ? (
        <div className="notice note-amber" role="note">
          <p className="note-title">No other servers available</p>
          <p>Create more server profiles to sync settings</p>
        </div>
      ) : (
        <>
          <div className="sync-select-row">
            <label className="sync-check">
              <input type="checkbox" checked={all} disabled={syncing} onChange={() => p.onSelectedChange(all ? [] : p.targets.map((t) => t.uuid))} />
              Select All
            </label>
            <span className="badge badge-neutral">
              {p.selected.length} / {p.targets.length} selected
            </span>
          </div>
          <ul className="sync-targets" aria-label="Servers">
            {p.targets.map((t) => {
              const on = p.selected.includes(t.uuid);
              return (
                <li key={t.uuid} className={`sync-target${on ? " selected" : ""}`} onClick={() => !syncing && toggle(t.uuid)}>
                  <input
                    type="checkbox"
                    checked={on}
                    disabled={syncing}
                    aria-label={t.name}
                    onClick={(e) => e.stopPropagation()}
                    onChange={() => toggle(t.uuid)}
                  />
                  <span className="sync-target-name">{t.name}</span>
                  {on && <Check size={14} aria-hidden className="sync-target-mark" />}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </Modal>
  );
}
