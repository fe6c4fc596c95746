import { ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { pendingCountText, type PendingChange, type PendingChangeGroup } from "./pending-changes";

const ACTION_LABEL: Record<PendingChange["action"], string> = { added: "Added", removed: "Removed", updated: "Updated" };

export interface PendingChangesDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  groups: PendingChangeGroup[];
  busy: boolean;
  saving: boolean;
  onSave: () => void;
  onDiscard: () => void;
}

const itemKey = (g: PendingChangeGroup, c: PendingChange) => `${g.id}:${c.id}`;

export function PendingChangesDialog({ open, onOpenChange, groups, busy, saving, onSave, onDiscard }: PendingChangesDialogProps) {
  const [opened, setOpened] = useState<Set<string>>(new Set());
  const all = groups.flatMap((g) => g.changes.map((c) => itemKey(g, c)));
  const count = all.length;
  const allKey = all.join("\n");

  // Items that no longer exist are forgotten; closing the dialog forgets every item.
  useEffect(() => {
    if (!open) {
      setOpened(new Set());
      return;
    }
    const live = new Set(allKey.split("\n"));
    setOpened((o) => {
      const kept = [...o].filter((k) => live.has(k));
      return kept.length === o.size ? o : new Set(kept);
    });
  }, [open, allKey]);

  const toggle = (k: string) =>
    setOpened((o) => {
      const n = new Set(o);
      if (n.has(k)) n.delete(k);
      else n.add(k);
      return n;
    });

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !busy && onOpenChange(o)}
      title="Manage Configuration Changes"
      description={`Review all pending changes before saving or discarding.${pendingCountText(count)}`}
      className="pending-changes-dialog"
      footer={
        <>
          <button className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <button className="button button-destructive" disabled={busy} onClick={onDiscard}>
            Discard Changes
          </button>
          <BusyButton busy={saving} disabled={busy} label="Save Changes" busyLabel="Saving..." onClick={onSave} />
        </>
      }
    >
      <div className="pending-toolbar">
        <div className="pending-badges">
          {groups.map((g) => (
            <span key={g.id} className="badge" data-testid="pending-group-badge">
              {g.title}: {g.changes.length}
            </span>
          ))}
        </div>
        <button className="button button-ghost button-small" disabled={count === 0 || opened.size === count} onClick={() => setOpened(new Set(all))}>
          Open All
        </button>
        <button className="button button-ghost button-small" disabled={opened.size === 0} onClick={() => setOpened(new Set())}>
          Close All
        </button>
      </div>
      <div className="pending-groups">
        {groups.map((g) => (
          <section key={g.id} className="pending-group" aria-label={g.title}>
            <h3 className="pending-group-title">
              {g.title} <span className="badge">{g.changes.length}</span>
            </h3>
            {g.changes.map((c) => {
              const k = itemKey(g, c);
              const isOpen = opened.has(k);
              const hasDetails = c.context !== undefined || c.before !== undefined || c.after !== undefined;
              return (
                <div key={c.id} className="pending-item" data-testid="pending-item">
                  <button className="pending-item-head" aria-expanded={isOpen} onClick={() => toggle(k)}>
                    {isOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                    <span className={`badge action-${c.action}`}>{ACTION_LABEL[c.action]}</span>
                    {c.badges?.map((b) => (
                      <span key={b} className="badge">
                        {b}
                      </span>
                    ))}
                    <span className="pending-label">{c.label}</span>
                  </button>
                  {c.description && <p className="muted pending-description">{c.description}</p>}
                  {isOpen && (
                    <div className="pending-details">
                      {!hasDetails && <p className="muted">No additional details.</p>}
                      {c.context && <div className="pending-context">{c.context}</div>}
                      {c.before !== undefined && (
                        <div>
                          <div className="pending-caption">Before</div>
                          <pre className="pending-text">{c.before}</pre>
                        </div>
                      )}
                      {c.after !== undefined && (
                        <div>
                          <div className="pending-caption">After</div>
                          <pre className="pending-text">{c.after}</pre>
                        </div>
                      )}
                    </div>
                  )}
                </div>
              );
            })}
          </section>
        ))}
      </div>
    </Modal>
  );
}
