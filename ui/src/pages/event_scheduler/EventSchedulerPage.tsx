import { Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { Tabs, TabPanel } from "../../controls/Tabs";
import type { EventSchedulerHistoryEntry, ScheduledEvent } from "../../services/event-scheduler";
import { tryInvoke } from "../../services/try-invoke";
import { useBackendEvent } from "../../services/use-event";
import { call, errorText } from "../../shell";
import { SchedulerHeader, useSchedulerRunning } from "../../controls/SchedulerHeader";
import { type InstalledServer, loadServerProfiles } from "../../services/installed-servers";
import { EventDialog } from "./EventDialog";
import { HISTORY_ACTIONS, STATE_LABELS, eventDate, eventState, historyServer, shutdownLines } from "./event-rules";
import "../../controls/rcon-page.css";
import "../../controls/scheduler-page.css";

const TABS = [
  { value: "events", label: "Events" },
  { value: "history", label: "History" },
] as const;
const SETTLE_MS = 1500;
const STATE_TONE = { disabled: "", pending: "cfg-blue", active: "cfg-green", ended: "" } as const;

function ModBadges({ ids }: { ids: readonly string[] }) {
  return (
    <span className="cfg-summary">
      {ids.map((m, i) => (
        <span key={`${m}-${i}`} className="badge">
          {m}
        </span>
      ))}
    </span>
  );
}

function EventsTable({ events, loaded, onToggle, onEdit, onDelete }: { events: readonly ScheduledEvent[]; loaded: boolean; onToggle: (e: ScheduledEvent) => void; onEdit: (e: ScheduledEvent) => void; onDelete: (e: ScheduledEvent) => void }) {
  if (events.length === 0) return <p className="muted cfg-empty">{loaded ? "No events scheduled. Click 'New Event' to get started." : "Loading events…"}</p>;
  const now = Date.now() / 1000;
  return (
    <div className="cfg-table-wrap">
      <table className="cfg-table">
        <thead>
          <tr>
            {["Event", "Mod IDs", "Start", "End", "Servers", "Shutdown", "Status", "Enabled", "Actions"].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {events.map((e) => {
            const state = eventState(e);
            const shutdown = shutdownLines(e);
            return (
              <tr key={e.id} data-testid="event-row">
                <td>
                  {e.name} {e.is_preset && <span className="badge">Preset</span>}
                </td>
                <td>
                  <ModBadges ids={e.mod_ids} />
                </td>
                <td>{eventDate(e.start_datetime)}</td>
                <td>{eventDate(e.end_datetime)}</td>
                <td>{e.profile_uuids === null ? "All" : e.profile_uuids.length}</td>
                <td>{shutdown.length === 0 ? "—" : shutdown.map((l) => <span key={l} className="cfg-block">{l}</span>)}</td>
                <td>
                  <span className={`badge ${STATE_TONE[state]}`}>{STATE_LABELS[state]}</span>
                </td>
                <td>
                  <button
                    type="button"
                    role="switch"
                    className="switch"
                    aria-checked={e.is_active}
                    aria-label={`Enabled: ${e.name}`}
                    data-state={e.is_active ? "checked" : "unchecked"}
                    disabled={e.end_datetime <= now}
                    onClick={() => onToggle(e)}
                  >
                    <span className="switch-thumb" />
                  </button>
                </td>
                <td className="cfg-actions">
                  <button type="button" className="button button-ghost" onClick={() => onEdit(e)}>
                    Edit
                  </button>
                  {!e.is_preset && (
                    <button type="button" className="button button-ghost" onClick={() => onDelete(e)}>
                      Delete
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function HistoryTable({ entries, loaded, names }: { entries: readonly EventSchedulerHistoryEntry[]; loaded: boolean; names: ReadonlyMap<string, string> }) {
  if (entries.length === 0) return <p className="muted cfg-empty">{loaded ? "No history entries yet" : "Loading history…"}</p>;
  return (
    <div className="cfg-table-wrap">
      <table className="cfg-table">
        <thead>
          <tr>
            {["Event", "Action", "Server", "Mod IDs", "Error", "Time"].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {entries.map((h) => {
            const [label, tone] = HISTORY_ACTIONS[h.action] ?? [h.action, ""];
            return (
              <tr key={h.id} data-testid="event-history-row">
                <td>{h.event_name}</td>
                <td>
                  <span className={`badge ${tone}`}>{label}</span>
                </td>
                <td>{historyServer(h.profile_uuid, names)}</td>
                <td>{h.mod_ids && <ModBadges ids={h.mod_ids} />}</td>
                <td>{h.error_message ? <span className="cfg-bad">{h.error_message}</span> : "—"}</td>
                <td>{eventDate(h.timestamp)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function EventSchedulerPage() {
  const [tab, setTab] = useState<string>("events");
  const [events, setEvents] = useState<ScheduledEvent[]>([]);
  const [history, setHistory] = useState<EventSchedulerHistoryEntry[]>([]);
  const [loaded, setLoaded] = useState({ events: false, history: false });
  const [profiles, setProfiles] = useState<InstalledServer[]>([]);
  const [editor, setEditor] = useState<{ editing: ScheduledEvent | null } | null>(null);
  const [deleting, setDeleting] = useState<ScheduledEvent | null>(null);
  const running = useSchedulerRunning("get_event_scheduler_service_status");
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);

  const loadEvents = useCallback(async () => {
    const list = await tryInvoke("load scheduled events", () => call("get_all_scheduled_events", { active_only: false }), null);
    if (Array.isArray(list)) setEvents(list);
    setLoaded((l) => ({ ...l, events: true }));
  }, []);
  const loadHistory = useCallback(async () => {
    const list = await tryInvoke("load event history", () => call("get_event_scheduler_history", { limit: 100, offset: 0 }), null);
    if (Array.isArray(list)) setHistory(list);
    setLoaded((l) => ({ ...l, history: true }));
  }, []);
  useEffect(() => {
    void loadEvents();
    void loadHistory();
    void loadServerProfiles().then(setProfiles);
  }, [loadEvents, loadHistory]);
  // A pass reports each server before it records the event as started or ended, so the page reads
  // the lists at once and once more when the reports have settled.
  const settle = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(settle.current), []);
  useBackendEvent("event-scheduler-action", () => {
    void loadEvents();
    void loadHistory();
    clearTimeout(settle.current);
    settle.current = setTimeout(() => {
      void loadEvents();
      void loadHistory();
    }, SETTLE_MS);
  });

  const toggle = async (e: ScheduledEvent) => {
    try {
      await call("toggle_scheduled_event", { id: e.id, is_active: !e.is_active });
      await loadEvents();
      toast.success(e.is_active ? "Event disabled" : "Event enabled");
    } catch (err) {
      toast.error(typeof err === "string" && err !== "" ? err : "Failed to toggle event");
    }
  };
  const remove = async () => {
    if (!deleting) return;
    try {
      await call("delete_scheduled_event", { id: deleting.id });
      await loadEvents();
      toast.success("Event deleted");
    } catch (err) {
      toast.error("Failed to delete event", { description: errorText(err) });
    }
  };

  return (
    <div className="page cfg-page" data-testid="page-event-scheduler">
      <SchedulerHeader title="Event Scheduler" subtitle="Schedule game events to automatically add/remove mods on your servers" running={running} on="Scheduler Running" off="Scheduler Stopped">
        <button type="button" className="button" onClick={() => setEditor({ editing: null })}>
          <Plus size={14} aria-hidden /> New Event
        </button>
      </SchedulerHeader>
      <div className="rcon-tabbar">
        <Tabs label="Event scheduler views" idPrefix="evt" items={TABS} value={tab} onChange={setTab} />
      </div>
      <TabPanel idPrefix="evt" value={tab}>
        <section className="rcon-card">
          {tab === "events" ? (
            <EventsTable events={events} loaded={loaded.events} onToggle={(e) => void toggle(e)} onEdit={(e) => setEditor({ editing: e })} onDelete={setDeleting} />
          ) : (
            <HistoryTable entries={history} loaded={loaded.history} names={names} />
          )}
        </section>
      </TabPanel>
      <EventDialog
        open={editor !== null}
        editing={editor?.editing ?? null}
        profiles={profiles}
        onClose={() => setEditor(null)}
        onSaved={() => {
          setEditor(null);
          void loadEvents();
        }}
      />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete Event"
        description="Are you sure you want to delete this event? This action cannot be undone."
        actionLabel="Delete"
        destructive
        onConfirm={remove}
      />
    </div>
  );
}
