import { Pencil, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { tryInvoke } from "../../services/try-invoke";
import { call, errorText } from "../../shell";
import { CommandPoolDialog } from "./CommandPoolDialog";
import { poolPicks } from "./execute-rules";
import { commands, delayText, type Pool } from "./list-rules";
import { listOf } from "../../services/installed-servers";
import "../../controls/rcon-lists.css";

export function CommandPoolsTab() {
  const [pools, setPools] = useState<Pool[]>([]);
  const [editing, setEditing] = useState<{ pool: Pool | null } | null>(null);
  const load = useCallback(async () => {
    const reply = await tryInvoke("load command pools", () => call("get_rcon_command_pools", {}), null);
    // A failed load keeps the list shown.
    if (reply?.success === true) setPools(listOf(reply));
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const remove = async (p: Pool) => {
    try {
      await call("delete_rcon_command_pool", { id: p.id });
      toast.success(`Deleted pool "${p.name}"`);
      void load();
    } catch (e) {
      toast.error(errorText(e) || "Failed to delete pool");
    }
  };
  return (
    <div className="rcon-card" data-testid="pools-tab">
      <div className="rcon-card-head rcon-list-head">
        <div>
          <h2 className="rcon-card-title">Command Pools</h2>
          <p className="muted small">
            Group commands together and randomly pick a set number to execute. Pools can be used with scheduled commands or executed manually.
          </p>
        </div>
        <button type="button" className="button button-small" onClick={() => setEditing({ pool: null })}>
          <Plus size={14} aria-hidden /> Create Pool
        </button>
      </div>
      {pools.length === 0 ? (
        <p className="rcon-table-empty">No command pools yet. Create one to get started.</p>
      ) : (
        <table className="rcon-table" data-testid="pools-table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Commands</th>
              <th>Pick Range</th>
              <th>Delay</th>
              <th>Description</th>
              <th>Created</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {pools.map((p) => (
              <tr key={p.id} data-testid="pool-row">
                <td>{p.name}</td>
                <td title={["Commands in pool:", ...p.items.map((i) => (i.weight !== 1 ? `${i.command} w:${i.weight}` : i.command))].join("\n")}>{commands(p.items.length)}</td>
                <td>{poolPicks(p)}</td>
                <td>{delayText(p.grace_period_ms)}</td>
                <td>{p.description || "-"}</td>
                <td>{new Date(p.created_at * 1000).toLocaleDateString()}</td>
                <td className="rcon-actions">
                  <button type="button" className="icon-button" title="Edit pool" aria-label={`Edit pool ${p.name}`} onClick={() => setEditing({ pool: p })}>
                    <Pencil size={14} aria-hidden />
                  </button>
                  <button type="button" className="icon-button" title="Delete pool" aria-label={`Delete pool ${p.name}`} onClick={() => void remove(p)}>
                    <Trash2 size={14} aria-hidden />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {editing && <CommandPoolDialog pool={editing.pool} onClose={() => setEditing(null)} onSaved={() => void load()} />}
    </div>
  );
}
