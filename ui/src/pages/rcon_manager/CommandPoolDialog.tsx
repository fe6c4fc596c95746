import { Plus, X } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { ActionModal, useBusyAction } from "../../controls/action-dialog";
import { BusyButton } from "../../controls/ConfirmDialog";
import { call, errorText } from "../../shell";
import { EMPTY_POOL_FORM, delayText, poolFormOf, poolRequest, poolSummary, weightOf, withDelay, withMax, withMin, type Pool, type PoolForm } from "./list-rules";

// Creates a pool, or edits `pool`; the dialog stays open on a refused save.
export function CommandPoolDialog({ pool, onClose, onSaved }: { pool: Pool | null; onClose: () => void; onSaved: () => void }) {
  const [form, setForm] = useState<PoolForm>(() => (pool ? poolFormOf(pool) : EMPTY_POOL_FORM));
  const [busy, run] = useBusyAction();
  const setItem = (i: number, patch: Partial<PoolForm["items"][number]>) => setForm((f) => ({ ...f, items: f.items.map((it, j) => (j === i ? { ...it, ...patch } : it)) }));
  const filled = form.items.some((i) => i.command.trim());

  const save = async () => {
    const checked = poolRequest(form);
    if ("error" in checked) {
      toast.error(checked.error);
      return;
    }
    await run(async () => {
      try {
        if (pool) await call("update_rcon_command_pool", { request: { id: pool.id, ...checked.request } });
        else await call("create_rcon_command_pool", { request: checked.request });
        toast.success(pool ? "Command pool updated" : "Command pool created");
        onSaved();
        onClose();
      } catch (e) {
        toast.error(errorText(e) || "Failed to save command pool");
      }
    });
  };
  return (
    <ActionModal
      busy={busy}
      onClose={onClose}
      title={pool ? "Edit Command Pool" : "Create Command Pool"}
      className="rcon-pool-dialog"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} disabled={!form.name.trim() || !filled} label={pool ? "Update Pool" : "Create Pool"} busyLabel="Saving..." onClick={() => void save()} />
        </>
      }
    >
      <div className="rcon-form">
        <label className="rcon-field">
          <span className="field-label">Pool Name</span>
          <input className="input" placeholder="e.g., Random Events" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
        </label>
        <label className="rcon-field">
          <span className="field-label">Description (optional)</span>
          <input className="input" placeholder="What does this pool do?" value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
        </label>
        <div className="rcon-form-row">
          <label className="rcon-field">
            <span className="field-label">Min Commands to Pick</span>
            <input className="input" type="number" min={1} value={form.min} onChange={(e) => setForm(withMin(form, e.target.value))} />
          </label>
          <label className="rcon-field">
            <span className="field-label">Max Commands to Pick</span>
            <input className="input" type="number" min={form.min} value={form.max} onChange={(e) => setForm(withMax(form, e.target.value))} />
          </label>
          <label className="rcon-field">
            <span className="field-label">Delay Between (ms)</span>
            <input className="input" type="number" min={0} step={100} placeholder="0" value={form.delay} onChange={(e) => setForm(withDelay(form, e.target.value))} />
            {form.delay > 0 && <span className="muted small">{delayText(form.delay)} between commands</span>}
          </label>
        </div>
        <p className="muted small" data-testid="pool-summary">
          {poolSummary(form)}
        </p>
        <div className="rcon-pool-items-head">
          <span className="field-label">Commands</span>
          <button type="button" className="button button-ghost button-small" onClick={() => setForm({ ...form, items: [...form.items, { command: "", weight: 1 }] })}>
            <Plus size={14} aria-hidden /> Add Command
          </button>
        </div>
        {form.items.map((item, i) => (
          <div className="rcon-pool-item" key={i} data-testid="pool-item">
            <input className="input" aria-label={`Command ${i + 1}`} placeholder="RCON command..." value={item.command} onChange={(e) => setItem(i, { command: e.target.value })} />
            <input
              className="input rcon-weight"
              type="number"
              min={1}
              aria-label={`Weight ${i + 1}`}
              title="Weight: Higher values make this command more likely to be picked"
              value={item.weight}
              onChange={(e) => setItem(i, { weight: weightOf(e.target.value) })}
            />
            <button
              type="button"
              className="icon-button"
              aria-label={`Remove command ${i + 1}`}
              disabled={form.items.length <= 1}
              onClick={() => setForm({ ...form, items: form.items.filter((_, j) => j !== i) })}
            >
              <X size={14} aria-hidden />
            </button>
          </div>
        ))}
      </div>
    </ActionModal>
  );
}
