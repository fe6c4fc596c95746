import { AlertTriangle, Loader2, Plus } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { CronEditor, type CronExample } from "../cron/CronEditor";
import { DateTimePicker } from "../DateTimePicker";
import { useLoadWhileOpen } from "../use-load-while-open";
import { Modal } from "../Modal";
import { OptionSelect } from "../OptionSelect";
import { SwitchField } from "../Switch";
import { TimePicker } from "../TimePicker";
import { useMapDatabase } from "../../services/map-database";
import type { Profile as BackendProfile } from "../../shell/contract";
import { call, errorText } from "../../shell";
import { DatabaseWipeEditor } from "./DatabaseWipeEditor";
import { SyncScheduleDialog } from "./SyncScheduleDialog";
import { useServerWipeSchedules } from "./use-server-wipe-schedules";
import {
  DEFAULT_CRON,
  DEFAULT_DAILY_TIME,
  DEFAULT_FORM,
  dailyNext,
  formErrors,
  formOf,
  inThePast,
  intervalEstimate,
  modIdsOf,
  newDatabaseWipe,
  saveRequestOf,
  wipeBackupHint,
  type FieldErrors,
  type ScheduleType,
  type WipeForm,
  type WipeOptions,
  type WipeSchedule,
} from "./wipe-schedule-rules";
import { tableEntries } from "../../services/value-sets";
import "./wipe-schedule.css";

const EXAMPLES: readonly CronExample[] = [
  { expression: "0 0 * * 0", label: "Weekly Sunday midnight" },
  { expression: "0 3 * * 6", label: "Weekly Saturday 3 AM" },
  { expression: "0 0 1,15 * *", label: "Bi-weekly (1st & 15th)" },
  { expression: "0 0 1 * *", label: "Monthly on 1st" },
  { expression: "0 0 * * *", label: "Daily at midnight" },
  { expression: "0 */12 * * *", label: "Every 12 hours" },
  { expression: "0 18 * * 5", label: "Every Friday at 6 PM" },
  { expression: "0 0 1 1,4,7,10 *", label: "Quarterly (Jan/Apr/Jul/Oct)" },
];

const TYPE_CARDS = tableEntries<ScheduleType, readonly [string, string]>({
  one_time: ["One Time", "Schedule a single wipe at a specific date and time."],
  interval: ["Interval", "Repeat the wipe at a fixed interval (e.g., every 7 days)."],
  daily: ["Daily", "Wipe every day at a specific time."],
  cron: ["Cron Expression", "Advanced scheduling using cron syntax."],
});

const FOLDERS: readonly (readonly [keyof Omit<WipeOptions, "database_wipes">, string])[] = [
  ["wipe_logs", "Logs folder"],
  ["wipe_saved_arks", "SavedArks folder (world + player data)"],
  ["wipe_cluster", "Cluster folder (if configured)"],
  ["wipe_save_games", "SaveGames folder"],
  ["wipe_crashes", "Crashes folder"],
];

const UNITS = [
  ["minutes", "Minutes"],
  ["hours", "Hours"],
  ["days", "Days"],
] as const;

const longDate = (d: Date) => d.toLocaleString("en-US", { dateStyle: "full", timeStyle: "short" });

function Card({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="wipe-card" aria-label={title}>
      <h3 className="wipe-card-title">{title}</h3>
      <p className="muted small">{description}</p>
      {children}
    </section>
  );
}

const FieldError = ({ text, testId }: { text?: string; testId: string }) =>
  text ? (
    <p className="wipe-error" role="alert" data-testid={testId}>
      {text}
    </p>
  ) : null;

export interface WipeScheduleDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  profileUuid: string;
  // Edited when the back end lists no schedule for the profile.
  schedule?: WipeSchedule | null;
  onSaved?: (schedule: WipeSchedule) => void;
}

// One server's wipe schedule: when, what, how it shuts down and comes back, and a copy to others.
export function WipeScheduleDialog({ open, onOpenChange, profileUuid, schedule, onSaved }: WipeScheduleDialogProps) {
  const store = useServerWipeSchedules(open ? profileUuid : null);
  const { mapOptions, maps } = useMapDatabase();
  const [form, setForm] = useState<WipeForm>(DEFAULT_FORM);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [saving, setSaving] = useState(false);
  const [editedId, setEditedId] = useState<number | undefined>(undefined);
  const [syncProfiles, setSyncProfiles] = useState<BackendProfile[] | null>(null);
  const { load } = store;
  // Each database entry keeps its editor (typed tables, fetched names) when an earlier one is removed.
  const nextKey = useRef(0);
  const [dbKeys, setDbKeys] = useState<number[]>([]);

  // The store's load says its own failure and answers no schedules.
  const loading = useLoadWhileOpen(
    open,
    "wipe schedules",
    async ({ live }) => {
      const list = await load();
      if (!live()) return;
      const edited = list[0] ?? schedule ?? null;
      const filled = formOf(edited);
      setForm(filled);
      setDbKeys(filled.options.database_wipes.map(() => nextKey.current++));
      setEditedId(edited?.id);
      setErrors({});
    },
    () => undefined,
    [load, schedule],
  );

  // The backup folder, for the hint of where the wipe's backup goes.
  const [backupFolder, setBackupFolder] = useState("");
  useEffect(() => {
    if (!open) return;
    let live = true;
    call("get_app_backups_directory").then(
      (dir) => live && setBackupFolder(dir),
      () => live && setBackupFolder(""),
    );
    return () => {
      live = false;
    };
  }, [open]);

  const saved = store.schedules.find((s) => s.id === editedId) ?? store.schedules[0] ?? null;
  const set = (patch: Partial<WipeForm>) => setForm((f) => ({ ...f, ...patch }));
  const setValue = (patch: Record<string, unknown>, clear: keyof FieldErrors | (keyof FieldErrors)[]) => {
    setForm((f) => ({ ...f, value: { ...f.value, ...patch } }));
    setErrors((e) => {
      const next = { ...e };
      for (const k of Array.isArray(clear) ? clear : [clear]) delete next[k];
      return next;
    });
  };
  const setOptions = (patch: Partial<WipeOptions>) => {
    setForm((f) => ({ ...f, options: { ...f.options, ...patch } }));
    setErrors((e) => ({ ...e, options: undefined }));
  };
  const chooseType = (type: ScheduleType) => {
    if (type === form.type) return;
    set({ type, value: type === "cron" ? { expression: DEFAULT_CRON } : {}, datetime: null });
    setErrors({});
  };

  const save = async () => {
    const found = formErrors(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    if (inThePast(form, new Date())) {
      toast.error("Scheduled wipe time must be in the future");
      return;
    }
    setSaving(true);
    try {
      const result = await store.save(saveRequestOf(form, profileUuid, saved?.id));
      onSaved?.(result);
      onOpenChange(false);
    } catch (e) {
      toast.error(`Failed to save schedule: ${errorText(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const openSync = async () => {
    if (!saved) {
      toast.error("Please save the schedule first before syncing");
      return;
    }
    try {
      const all = (await call("list_profiles")) ?? [];
      setSyncProfiles(all.filter((p) => p.uuid !== profileUuid));
    } catch (e) {
      console.error("Failed to load profiles:", e);
      toast.error("Failed to load profiles");
    }
  };

  const now = new Date();
  const estimate = intervalEstimate(form.value, now);
  const dailyTime = (form.value.time as string | undefined) || DEFAULT_DAILY_TIME;
  const daily = dailyNext(dailyTime, now);
  const map = maps.find((m) => m.map_id === form.mapAfterWipe);
  const mods = modIdsOf(map?.mod_id);
  const dbs = form.options.database_wipes;
  const busy = saving || syncProfiles !== null;

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(o) => !saving && onOpenChange(o)}
        title="Wipe Schedule Settings"
        description="Configure automatic server wipe scheduling and options"
        className="wipe-dialog"
        footer={
          !loading && (
            <>
              <button type="button" className="button button-ghost wipe-sync-button" disabled={busy || !saved} onClick={() => void openSync()}>
                Sync to Other Servers
              </button>
              <button type="button" className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
                Cancel
              </button>
              <button type="button" className="button" disabled={busy} onClick={() => void save()}>
                {saving && <Loader2 size={14} className="spin" aria-hidden />}
                {saving ? "Saving..." : "Save Settings"}
              </button>
            </>
          )
        }
      >
        {loading ? (
          <div className="wipe-loading" role="status" aria-label="Loading">
            <Loader2 size={20} className="spin" aria-hidden />
          </div>
        ) : (
          <div className="wipe-form">
            <Card title="General Settings" description="Enable or disable automatic wipe scheduling and configure basic properties">
              <SwitchField label="Enable automatic wipe scheduling" checked={form.enabled} onCheckedChange={(enabled) => set({ enabled })} />
              <div role="radiogroup" aria-label="Schedule Type" className="wipe-types">
                {TYPE_CARDS.map(([type, [label, text]]) => (
                  <button key={type} type="button" role="radio" aria-checked={form.type === type} className={`wipe-type ${form.type === type ? "selected" : ""}`} onClick={() => chooseType(type)}>
                    <strong>{label}</strong>
                    <span className="muted small">{text}</span>
                  </button>
                ))}
              </div>
            </Card>
            <Card title="Schedule Configuration" description="Set the timing for when the wipe will occur">
              {form.type === "one_time" && (
                <div className="wipe-field">
                  <DateTimePicker
                    label="Wipe date and time"
                    value={form.datetime}
                    onChange={(datetime) => {
                      set({ datetime });
                      setErrors((e) => ({ ...e, datetime: undefined }));
                    }}
                  />
                  {form.datetime && <p className="small">Scheduled for: {longDate(form.datetime)}</p>}
                  <FieldError text={errors.datetime} testId="error-datetime" />
                </div>
              )}
              {form.type === "interval" && (
                <div className="wipe-grid">
                  <label className="wipe-field">
                    <span className="field-label">Every</span>
                    <input
                      className="input"
                      type="number"
                      min={1}
                      placeholder="1"
                      value={typeof form.value.interval === "number" ? String(form.value.interval) : ""}
                      onChange={(e) => {
                        const n = Number.parseInt(e.target.value, 10);
                        setValue({ interval: Number.isFinite(n) ? n : undefined }, "interval");
                      }}
                    />
                    <FieldError text={errors.interval} testId="error-interval" />
                  </label>
                  <div className="wipe-field">
                    <span className="field-label">Unit</span>
                    <OptionSelect label="Unit" placeholder="Select unit" options={UNITS} value={(form.value.unit as string) ?? ""} onChange={(unit) => setValue({ unit }, "unit")} />
                    <FieldError text={errors.unit} testId="error-unit" />
                  </div>
                  <p className="small wipe-span">Next Run Estimate: {estimate ? `${longDate(estimate)} (starting from now)` : "Configure interval to see estimate"}</p>
                </div>
              )}
              {form.type === "daily" && (
                <div className="wipe-field">
                  <TimePicker value={dailyTime} onChange={(time) => setValue({ time }, "time")} />
                  {daily && <p className="small">Next Run: {longDate(daily)}</p>}
                  <FieldError text={errors.time} testId="error-time" />
                </div>
              )}
              {form.type === "cron" && (
                <div className="wipe-field">
                  <CronEditor
                    value={typeof form.value.expression === "string" ? form.value.expression : DEFAULT_CRON}
                    onChange={(expression) => setValue({ expression }, "cron")}
                    runCount={5}
                    runListTitle="Next 5 scheduled wipes:"
                    examples={EXAMPLES}
                    examplesSettable
                  />
                  <FieldError text={errors.cron} testId="error-cron" />
                </div>
              )}
            </Card>
            <Card title="Wipe Options" description="Select which data folders will be wiped during the process">
              <div className="wipe-checks">
                {FOLDERS.map(([key, label]) => (
                  <label key={key} className="wipe-check">
                    <input type="checkbox" checked={form.options[key]} onChange={(e) => setOptions({ [key]: e.target.checked })} />
                    {label}
                  </label>
                ))}
              </div>
              <FieldError text={errors.options} testId="error-options" />
            </Card>
            <Card title="Database Wipe Configuration" description="Configure MySQL/MariaDB databases to wipe (drop tables or entire databases)">
              {dbs.length === 0 ? (
                <div className="wipe-empty">
                  <p>No database configurations added</p>
                  <p className="muted small">Click &quot;Add Database&quot; to configure database wiping</p>
                </div>
              ) : (
                dbs.map((d, i) => (
                  <DatabaseWipeEditor
                    key={dbKeys[i] ?? `new-${i}`}
                    entry={d}
                    position={i + 1}
                    onChange={(entry) => setOptions({ database_wipes: dbs.map((x, j) => (j === i ? entry : x)) })}
                    onRemove={() => {
                      setOptions({ database_wipes: dbs.filter((_, j) => j !== i) });
                      setDbKeys((k) => k.filter((_, j) => j !== i));
                    }}
                  />
                ))
              )}
              <button
                type="button"
                className="button button-ghost"
                onClick={() => {
                  setOptions({ database_wipes: [...dbs, newDatabaseWipe(dbs.length + 1)] });
                  setDbKeys((k) => [...k, nextKey.current++]);
                }}
              >
                <Plus size={14} aria-hidden /> Add Database Configuration
              </button>
            </Card>
            <Card title="Shutdown Settings" description="Configure how the server will shut down and what happens after the wipe">
              <label className="wipe-field">
                <span className="field-label">Shutdown Reason (Optional)</span>
                <textarea
                  className="input"
                  rows={2}
                  placeholder="Message shown to players when server shuts down (e.g., 'Server maintenance: wiping world')"
                  value={form.shutdownReason}
                  onChange={(e) => set({ shutdownReason: e.target.value })}
                />
                <span className="muted small">This message will be broadcast to players before shutdown</span>
              </label>
              <SwitchField label="Auto Restart After Wipe" description="Automatically restart the server when wipe completes" checked={form.autoRestart} onCheckedChange={(autoRestart) => set({ autoRestart })} />
              <SwitchField
                label="Backup Before Wipe"
                description={wipeBackupHint(backupFolder)}
                checked={form.backupBeforeWipe}
                onCheckedChange={(backupBeforeWipe) => set({ backupBeforeWipe })}
              />
              <SwitchField label="Change Map After Wipe" description="Switch to a different map when the server boots back up after the wipe" checked={form.changeMap} onCheckedChange={(changeMap) => set({ changeMap })} />
              {form.changeMap && (
                <div className="wipe-field">
                  <span className="field-label">Map to Load After Wipe</span>
                  <OptionSelect label="Map to Load After Wipe" placeholder="Select a map" options={mapOptions.map((m) => [m.value, m.label] as const)} value={form.mapAfterWipe} onChange={(mapAfterWipe) => set({ mapAfterWipe })} />
                  {!form.mapAfterWipe && <p className="muted small">Select a map or the current map will be kept</p>}
                  {mods.length > 0 && (
                    <p className="small">
                      This is a modded map. Its mod {mods.length > 1 ? "IDs" : "ID"} ({mods.join(", ")}) will be automatically managed in the server&apos;s mod list when the map change is applied.
                    </p>
                  )}
                </div>
              )}
            </Card>
            <p className="wipe-notice">
              <AlertTriangle size={14} aria-hidden /> The server will be gracefully shut down before wiping. Players will be notified.
            </p>
          </div>
        )}
      </Modal>
      {saved && <SyncScheduleDialog open={syncProfiles !== null} onClose={() => setSyncProfiles(null)} source={saved} profiles={syncProfiles ?? []} />}
    </>
  );
}
