import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { CronEditor } from "../../controls/cron/CronEditor";
import { validateCron } from "../../controls/cron/cron";
import { FolderField } from "../../controls/FolderField";
import { folderPathProblem } from "../../controls/folder-path";
import { OptionSelect } from "../../controls/OptionSelect";
import { Slider } from "../../controls/Slider";
import { SwitchField } from "../../controls/Switch";
import { TimePicker } from "../../controls/TimePicker";
import { notifyError, notifyInfo, notifySuccess } from "../../controls/toast";
import { useAutomatedBackup } from "../../services/AutomatedBackupProvider";
import { call } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import {
  cleanupMessage,
  cleanupResult,
  dailyEstimate,
  DEFAULT_AUTOMATED,
  DEFAULT_CLEANUP,
  DEFAULT_SCHEDULE,
  DEFAULT_SCOPE,
  editorFromSettings,
  intervalAmount,
  intervalEstimate,
  scheduleValue,
  stateMark,
  toggleScope,
  type AutomatedBackupSettings,
  type BackupScope,
  type CleanupSettings,
  type IntervalUnit,
  type ScheduleEditor,
  type ScheduleType,
} from "./backup-settings";
import { ExclusionList } from "./settings-parts";
import { tableEntries } from "../../services/value-sets";
import { SettingsCard, SettingsDialogFrame } from "../../controls/settings-dialog";
import { counted } from "../../controls/counted";
import type { ProfileName } from "../../services/profile-record";

interface Loaded {
  directory: string;
  automated: AutomatedBackupSettings;
  schedule: ScheduleEditor;
  cleanup: CleanupSettings;
  cleanupRunning: boolean;
  excluded: string[];
  profiles: ProfileName[];
  compression: boolean;
  scope: BackupScope;
}

const INITIAL: Loaded = {
  directory: "",
  automated: DEFAULT_AUTOMATED,
  schedule: DEFAULT_SCHEDULE,
  cleanup: DEFAULT_CLEANUP,
  cleanupRunning: false,
  excluded: [],
  profiles: [],
  compression: false,
  scope: DEFAULT_SCOPE,
};

// The eight reads, together; the first failure is the one reported.
async function readAll(): Promise<Loaded> {
  const [directory, automated, cleanup, cleanupRunning, excluded, profiles, compression, scope] = await Promise.all([
    call("get_app_backups_directory"),
    call("get_automated_backup_settings"),
    call("get_backup_cleanup_settings"),
    call("get_backup_cleanup_service_status"),
    call("get_excluded_profile_uuids"),
    call("list_profiles"),
    call("get_compression_enabled"),
    call("get_backup_scope_settings"),
  ]);
  return {
    directory,
    automated,
    schedule: editorFromSettings(automated),
    cleanup,
    cleanupRunning,
    excluded,
    profiles: profiles.map((p) => ({ uuid: p.uuid, name: p.name })),
    compression,
    scope,
  };
}

function Mark({ running, enabled }: { running: boolean; enabled: boolean }) {
  const m = stateMark(running, enabled);
  return <span className={`badge badge-${m.colour}`}>{m.text}</span>;
}

const TYPES = tableEntries<ScheduleType, string>({
  interval: "Interval",
  daily: "Daily",
  cron: "Cron Expression",
});
const UNITS: readonly [IntervalUnit, string][] = [
  ["minutes", "Minutes"],
  ["hours", "Hours"],
  ["days", "Days"],
];


function ScheduleFields({ schedule, disabled, onChange }: { schedule: ScheduleEditor; disabled: boolean; onChange: (s: ScheduleEditor) => void }) {
  const [amountText, setAmountText] = useState(String(schedule.amount));
  useEffect(() => setAmountText(String(schedule.amount)), [schedule.amount]);
  const now = new Date();
  return (
    <div className="settings-subsection">
      <div role="radiogroup" aria-label="Schedule Type" className="view-buttons schedule-types">
        <span className="switch-label">Schedule Type</span>
        {TYPES.map(([t, label]) => (
          <button
            key={t}
            type="button"
            role="radio"
            aria-checked={schedule.type === t}
            className={`button button-small${schedule.type === t ? "" : " button-ghost"}`}
            disabled={disabled}
            onClick={() => onChange({ ...schedule, type: t })}
          >
            {label}
          </button>
        ))}
      </div>
      {schedule.type === "interval" && (
        <>
          <div className="setup-field">
            <label htmlFor="backup-interval">Interval</label>
            <div className="setup-field-row">
              <input
                id="backup-interval"
                className="input"
                type="number"
                min={1}
                value={amountText}
                disabled={disabled}
                onChange={(e) => {
                  setAmountText(e.target.value);
                  onChange({ ...schedule, amount: intervalAmount(e.target.value) });
                }}
                onBlur={() => setAmountText(String(schedule.amount))}
              />
              <OptionSelect label="Interval unit" options={UNITS} value={schedule.unit} disabled={disabled} onChange={(unit) => onChange({ ...schedule, unit: unit as IntervalUnit })} />
            </div>
          </div>
          <div className="notice notice-blue" data-testid="backup-estimate">
            <span className="note-title">Next Backup Estimate:</span> {intervalEstimate(schedule.amount, schedule.unit, now)}
          </div>
        </>
      )}
      {schedule.type === "daily" && (
        <>
          <div className="setup-field">
            <span className="switch-label">Time of Day</span>
            <TimePicker value={schedule.time} disabled={disabled} onChange={(time) => onChange({ ...schedule, time })} />
          </div>
          <div className="notice notice-blue" data-testid="backup-estimate">
            <span className="note-title">Next Backup:</span> {dailyEstimate(schedule.time, now)}
          </div>
        </>
      )}
      {schedule.type === "cron" && (
        <CronEditor
          value={schedule.expression}
          disabled={disabled}
          runCount={5}
          runListTitle="Next 5 scheduled backups:"
          onChange={(expression) => onChange({ ...schedule, expression })}
        />
      )}
    </div>
  );
}

// Every global backup setting in one dialog: loaded together when it opens, saved together.
export function BackupSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const { refreshSettingsOnly } = useAutomatedBackup();
  const [v, setV] = useState<Loaded>(INITIAL);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [cleaning, setCleaning] = useState(false);

  const load = useCallback(async (showLoading: boolean) => {
    if (showLoading) setLoading(true);
    try {
      setV(await readAll());
    } catch (e) {
      notifyError("load backup settings", e);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (open) void load(true);
  }, [open, load]);

  const set = <K extends keyof Loaded>(key: K, value: Loaded[K]) => setV((x) => ({ ...x, [key]: value }));
  const setCleanup = (patch: Partial<CleanupSettings>) => setV((x) => ({ ...x, cleanup: { ...x.cleanup, ...patch } }));
  const toggle = (key: keyof BackupScope, on: boolean) => {
    const next = toggleScope(v.scope, key, on);
    if (next) set("scope", next);
    else toast.error("At least one backup scope must be enabled");
  };

  const writeCleanup = (c: CleanupSettings) =>
    call("set_backup_cleanup_settings", {
      enabled: c.enabled,
      retentionDays: c.retention_days,
      maxBackupCountEnabled: c.max_backup_count_enabled,
      maxBackupCount: c.max_backup_count,
    });

  const save = async () => {
    const schedule = v.schedule;
    const check = schedule.type === "cron" ? validateCron(schedule.expression) : null;
    // A refused expression fails this write only, with its reason; the other five still run.
    const refusal = check && !check.valid ? check.error : null;
    if (refusal !== null) toast.error("Invalid cron expression", { description: refusal });
    setSaving(true);
    try {
      const writes: [string, () => Promise<unknown>][] = [
        ["save backups directory", () => call("set_app_backups_directory", { path: v.directory })],
        [
          "save automated backup settings",
          () =>
            refusal !== null
              ? Promise.reject(new Error(refusal))
              : call("set_automated_backup_settings", { enabled: v.automated.enabled, scheduleType: schedule.type, scheduleValue: scheduleValue(schedule) }),
        ],
        ["save backup cleanup settings", () => writeCleanup(v.cleanup)],
        ["save excluded profiles", () => call("set_excluded_profile_uuids", { excludedUuids: v.excluded })],
        ["save compression settings", () => call("set_compression_enabled", { enabled: v.compression })],
        [
          "save backup scope settings",
          () => call("set_backup_scope_settings", { configFiles: v.scope.config_files, savedArks: v.scope.saved_arks, saveGames: v.scope.save_games }),
        ],
      ];
      const results = await Promise.allSettled(writes.map(([, run]) => run()));
      let failed = false;
      results.forEach((r, i) => {
        if (r.status !== "rejected") return;
        failed = true;
        if (!(i === 1 && refusal !== null)) notifyError(writes[i][0], r.reason);
      });
      if (!failed) await refreshSettingsOnly().catch((e) => console.error("Failed to refresh automated backup settings:", e));
      // Either way the dialog then shows what is stored.
      await load(false);
      if (!failed) notifySuccess("Backup settings saved");
    } finally {
      setSaving(false);
    }
  };

  // Runs with the retention on screen: it is written first, so a longer one just chosen is kept.
  const runCleanup = async () => {
    if (!v.cleanup.enabled) {
      toast.error("Cannot run manual cleanup", { description: "Backup cleanup must be enabled first" });
      return;
    }
    setCleaning(true);
    try {
      try {
        await writeCleanup(v.cleanup);
      } catch (e) {
        notifyError("save backup cleanup settings", e);
        return;
      }
      const { count, bytes } = cleanupResult(await call("run_manual_backup_cleanup"));
      if (count > 0) notifySuccess("Manual backup cleanup completed", cleanupMessage(count, bytes));
      else notifyInfo("No old backups found", "All backups are within the retention period");
    } catch (e) {
      notifyError("run manual cleanup", e);
    } finally {
      setCleaning(false);
    }
  };

  const busy = loading || saving;
  const directoryProblem = folderPathProblem(v.directory);

  return (
    <SettingsDialogFrame
      open={open}
      onOpenChange={onOpenChange}
      title="Backup Settings"
      description="Configure backup directory, automated backup settings, and cleanup policies for your server configurations."
      loading={loading}
      saving={saving}
      saveDisabled={loading || directoryProblem !== null}
      onSave={() => void save()}
    >
      <SettingsCard title="Backup Directory">
        <FolderField
          label="Directory Path"
          value={v.directory}
          placeholder="Select a directory for backups..."
          pickerTitle="Select Backups Directory"
          checkPath
          disabled={busy}
          onChange={(d) => set("directory", d)}
          onPickError={(e) => notifyError("select directory", e)}
        />
      </SettingsCard>

      <SettingsCard title="Backup Contents">
        <p className="switch-description">Choose what data gets included in your backups. At least one option must be enabled.</p>
        <SwitchField
          label="Configuration Files"
          description="GameUserSettings.ini, Game.ini, Engine.ini, run.cmd, CommandLineArgs.json"
          checked={v.scope.config_files}
          disabled={busy}
          onCheckedChange={(on) => toggle("config_files", on)}
        />
        <SwitchField
          label="World Save Data (SavedArks)"
          description="Server world data, filtered by current map"
          checked={v.scope.saved_arks}
          disabled={busy}
          onCheckedChange={(on) => toggle("saved_arks", on)}
        />
        <SwitchField
          label="Player Save Data (SaveGames)"
          description="Player profile save data from ShooterGame/Saved/SaveGames"
          checked={v.scope.save_games}
          disabled={busy}
          onCheckedChange={(on) => toggle("save_games", on)}
        />
        {v.scope.save_games && (
          <div className="note-amber">
            <p className="note-title">SaveGames can be large</p>
            <p>Including player save data may significantly increase backup size and creation time.</p>
          </div>
        )}
      </SettingsCard>

      <SettingsCard title="Backup Compression">
        <SwitchField
          label="Enable Compression"
          description="Compress backups to reduce file size (slower backup creation)"
          checked={v.compression}
          disabled={busy}
          onCheckedChange={(on) => set("compression", on)}
        />
        <div className="settings-note">
          <p className="note-title">Compression Details:</p>
          <p>
            <strong>Disabled:</strong> Faster backup creation, larger file sizes
          </p>
          <p>
            <strong>Enabled:</strong> Smaller file sizes, slower backup creation and more CPU usage.
          </p>
        </div>
      </SettingsCard>

      <SettingsCard title="Automated Backups" mark={<Mark running={v.automated.is_running} enabled={v.automated.enabled} />}>
        <SwitchField
          label="Enable Automated Backups"
          description="Automatically create backups at regular intervals"
          checked={v.automated.enabled}
          disabled={busy}
          onCheckedChange={(on) => set("automated", { ...v.automated, enabled: on })}
        />
        {v.automated.enabled && <ScheduleFields schedule={v.schedule} disabled={busy} onChange={(s) => set("schedule", s)} />}
      </SettingsCard>

      <SettingsCard title="Backup Cleanup" mark={<Mark running={v.cleanupRunning} enabled={v.cleanup.enabled} />}>
        <SwitchField
          label="Enable Automatic Cleanup"
          description="Automatically delete old backups to save disk space"
          checked={v.cleanup.enabled}
          disabled={busy}
          onCheckedChange={(on) => setCleanup({ enabled: on })}
        />
        {v.cleanup.enabled && (
          <div className="settings-subsection">
            <Slider
              label={`Keep backups for: ${counted(v.cleanup.retention_days, "day")}`}
              value={v.cleanup.retention_days}
              min={1}
              max={365}
              step={1}
              disabled={busy}
              minLabel="1 day"
              maxLabel="365 days (1 year)"
              onChange={(d) => setCleanup({ retention_days: d })}
            />
            <p className="switch-description">Backups older than {counted(v.cleanup.retention_days, "day")} will be automatically deleted</p>
            <SwitchField
              label="Limit Maximum Backups Per Profile"
              description="Keep only the newest backups for each profile"
              checked={v.cleanup.max_backup_count_enabled}
              disabled={busy}
              onCheckedChange={(on) => setCleanup({ max_backup_count_enabled: on })}
            />
            {v.cleanup.max_backup_count_enabled && (
              <>
                <Slider
                  label={`Maximum backups per profile: ${v.cleanup.max_backup_count}`}
                  value={v.cleanup.max_backup_count}
                  min={5}
                  max={200}
                  step={5}
                  disabled={busy}
                  minLabel="5 backups"
                  maxLabel="200 backups"
                  onChange={(n) => setCleanup({ max_backup_count: n })}
                />
                <p className="switch-description">Oldest backups beyond this limit will be deleted, regardless of age</p>
              </>
            )}
          </div>
        )}
        <div className="note-amber">
          <p className="note-title">Cleanup runs automatically every 6 hours</p>
          <p>You can also run a manual cleanup anytime using the button below.</p>
        </div>
        <div className="card-actions-row">
          <BusyButton
            className="button button-ghost"
            busy={cleaning}
            disabled={busy || !v.cleanup.enabled}
            label="Run Manual Cleanup Now"
            busyLabel="Running Cleanup..."
            onClick={() => void runCleanup()}
          />
        </div>
      </SettingsCard>

      <SettingsCard title="Exclude Profiles from Automated Backups">
        <p className="switch-description">
          Select which server profiles should be excluded from automated backups. Manual backups will still work for excluded profiles.
        </p>
        <ExclusionList
          profiles={v.profiles}
          excluded={v.excluded}
          disabled={busy}
          noun="profile"
          note="Excluded profiles will be skipped during automated backups but can still be backed up manually."
          onChange={(excluded) => set("excluded", excluded)}
        />
      </SettingsCard>
    </SettingsDialogFrame>
  );
}

