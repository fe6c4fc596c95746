import { ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { DateTimePicker } from "../../controls/DateTimePicker";
import { Modal } from "../../controls/Modal";
import type { ScheduledEvent } from "../../services/event-scheduler";
import { call, errorText } from "../../shell";
import type { InstalledServer } from "../../services/installed-servers";
import { DEFAULT_EVENT_FORM, eventFormError, eventFormOf, eventRequest, modIdsOf, type EventForm } from "./event-rules";

function ShutdownBlock({
  title,
  on,
  restart,
  reason,
  placeholder,
  onChange,
}: {
  title: string;
  on: boolean;
  restart: boolean;
  reason: string;
  placeholder: string;
  onChange: (p: { on?: boolean; restart?: boolean; reason?: string }) => void;
}) {
  return (
    <div className="evt-block">
      <button type="button" className="evt-block-head" aria-expanded={on} onClick={() => onChange({ on: !on })}>
        {on ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />} {title}
        {on && <span className="badge cfg-green">Enabled</span>}
      </button>
      {on && (
        <div className="cfg-part">
          <label className="cfg-choice">
            <input type="checkbox" checked={restart} onChange={(e) => onChange({ restart: e.target.checked })} />
            Restart server after shutdown
          </label>
          <label className="cfg-field">
            <span className="field-label">Reason shown to players</span>
            <input className="input" placeholder={placeholder} value={reason} onChange={(e) => onChange({ reason: e.target.value })} />
          </label>
        </div>
      )}
    </div>
  );
}

// Creates or edits one event; the page reloads its list and closes the dialog on success.
export function EventDialog({ open, editing, profiles, onSaved, onClose }: { open: boolean; editing: ScheduledEvent | null; profiles: readonly InstalledServer[]; onSaved: () => void; onClose: () => void }) {
  const [f, setF] = useState<EventForm>(DEFAULT_EVENT_FORM);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (open) setF(editing ? eventFormOf(editing) : DEFAULT_EVENT_FORM);
  }, [open, editing]);
  const set = (p: Partial<EventForm>) => setF((old) => ({ ...old, ...p }));
  const mods = modIdsOf(f.modIds);
  const named = f.name.trim() || "...";

  const save = async () => {
    const error = eventFormError(f);
    if (error) {
      toast.error(error);
      return;
    }
    setBusy(true);
    try {
      const request = eventRequest(f);
      if (editing) await call("update_scheduled_event", { request: { ...request, id: editing.id } });
      else await call("create_scheduled_event", { request });
      toast.success(editing ? "Event updated" : "Event created");
      onSaved();
    } catch (e) {
      toast.error(`Failed to ${editing ? "update" : "create"} event: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && !busy && onClose()}
      title={editing ? "Edit Event" : "New Event"}
      description={editing ? "Update the schedule and settings for this event" : "Schedule a game event to automatically add and remove mods"}
      className="cfg-dialog"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label={editing ? "Save Changes" : "Create Event"} busyLabel="Saving..." onClick={() => void save()} />
        </>
      }
    >
      <div className="cfg-part">
        <h3 className="evt-section">Event Details</h3>
        <label className="cfg-field">
          <span className="field-label">Event Name</span>
          <input className="input" placeholder="e.g., Fear Ascended (Halloween)" value={f.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="cfg-field">
          <span className="field-label">Mod IDs</span>
          <input className="input mono" placeholder="e.g., 877752, 927084" value={f.modIds} onChange={(e) => set({ modIds: e.target.value })} />
        </label>
        <div className="cfg-summary" data-testid="mod-badges">
          {mods.map((m, i) => (
            <span key={`${m}-${i}`} className="badge">
              {m}
            </span>
          ))}
        </div>
        <p className="muted small">Comma-separated CurseForge mod IDs</p>

        <h3 className="evt-section">Schedule</h3>
        <div className="cfg-row evt-dates">
          <div className="cfg-field">
            <span className="field-label">Start Date &amp; Time</span>
            <DateTimePicker label="Start Date & Time" value={f.start} onChange={(start) => set({ start })} />
          </div>
          <div className="cfg-field">
            <span className="field-label">End Date &amp; Time</span>
            <DateTimePicker label="End Date & Time" value={f.end} onChange={(end) => set({ end })} />
          </div>
        </div>

        <h3 className="evt-section">Target Servers</h3>
        <div className="cfg-kinds" role="radiogroup" aria-label="Target servers">
          {(
            [
              ["all", "All Servers"],
              ["specific", "Specific Servers"],
            ] as const
          ).map(([v, l]) => (
            <button key={v} type="button" role="radio" aria-checked={f.target === v} className={`button ${f.target === v ? "" : "button-ghost"}`} onClick={() => set({ target: v })}>
              {l}
            </button>
          ))}
        </div>
        {f.target === "specific" &&
          (profiles.length === 0 ? (
            <p className="muted small">No server profiles found</p>
          ) : (
            <div className="cfg-server-list">
              {profiles.map((p) => (
                <label key={p.uuid} className="cfg-choice">
                  <input
                    type="checkbox"
                    checked={f.servers.includes(p.uuid)}
                    onChange={(e) => set({ servers: e.target.checked ? [...f.servers, p.uuid] : f.servers.filter((u) => u !== p.uuid) })}
                  />
                  {p.name}
                </label>
              ))}
            </div>
          ))}

        <h3 className="evt-section">Shutdown Behaviour</h3>
        <p className="muted small">Optionally trigger a graceful server shutdown when the event starts or ends so mod changes take effect immediately.</p>
        <ShutdownBlock
          title="Shutdown when event starts"
          on={f.shutdownOnStart}
          restart={f.restartAfterStart}
          reason={f.reasonOnStart}
          placeholder={`Event starting: ${named}`}
          onChange={(p) => set({ shutdownOnStart: p.on ?? f.shutdownOnStart, restartAfterStart: p.restart ?? f.restartAfterStart, reasonOnStart: p.reason ?? f.reasonOnStart })}
        />
        <ShutdownBlock
          title="Shutdown when event ends"
          on={f.shutdownOnEnd}
          restart={f.restartAfterEnd}
          reason={f.reasonOnEnd}
          placeholder={`Event ended: ${named}`}
          onChange={(p) => set({ shutdownOnEnd: p.on ?? f.shutdownOnEnd, restartAfterEnd: p.restart ?? f.restartAfterEnd, reasonOnEnd: p.reason ?? f.reasonOnEnd })}
        />
      </div>
    </Modal>
  );
}
