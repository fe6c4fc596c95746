import { AlertTriangle, XCircle, Zap } from "lucide-react";
import { useCallback, useState } from "react";
import { toast } from "sonner";
import { Notice, ServerSettingsModal, SettingsCard, useSettingsSave } from "../../../controls/settings-dialog";
import { SecretField } from "../../../controls/SecretField";
import { Slider } from "../../../controls/Slider";
import { SwitchField } from "../../../controls/Switch";
import { useSyncToServers } from "../../../controls/SyncToServersConfirmation";
import { CRASH_MEMBER, type CrashForm } from "../../../controls/sync-to-servers";
import { call, errorText } from "../../../shell";
import { useLoadWhileOpen } from "../../../controls/use-load-while-open";
import {
  blankToNull,
  crashBadge,
  crashDetail,
  crashFormFrom,
  DEFAULT_CRASH_FORM,
  integerOr,
  setDetectHung,
  type CrashEventRow,
} from "./crash-detection";
import "./server-dialogs.css";
import type { ProfileName } from "../../../services/profile-record";

export interface ServerDialogProps {
  profile: ProfileName;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

// The operator's text stays as typed; the form holds its value or the fallback.
function WholeNumberField(p: { id: string; label: string; help: string; text: string; disabled: boolean; onChange: (text: string) => void }) {
  return (
    <div className="setup-field">
      <label htmlFor={p.id}>{p.label}</label>
      <input
        id={p.id}
        className="input"
        type="text"
        inputMode="numeric"
        aria-describedby={`${p.id}-help`}
        value={p.text}
        disabled={p.disabled}
        onChange={(e) => p.onChange(e.target.value)}
      />
      <p id={`${p.id}-help`} className="switch-description">
        {p.help}
      </p>
    </div>
  );
}

const ICONS = { cross: XCircle, warning: AlertTriangle, lightning: Zap };

function CrashLine({ event }: { event: CrashEventRow }) {
  const b = crashBadge(event.crash_type);
  const Icon = ICONS[b.icon];
  return (
    <li className="crash-line">
      <div className="badges">
        <span className={`badge crash-badge-${b.style}`}>
          <Icon size={12} aria-hidden /> {b.text}
        </span>
        {event.auto_restarted && <span className="badge badge-green">Auto-restarted</span>}
      </div>
      <p className="muted small">{crashDetail(event)}</p>
    </li>
  );
}

interface Loaded {
  form: CrashForm;
  plugin: boolean;
  crashes: CrashEventRow[];
  recent: number;
}

export function CrashDetectionSettingsDialog({ profile, open, onOpenChange }: ServerDialogProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<CrashForm>(DEFAULT_CRASH_FORM);
  const [attemptsText, setAttemptsText] = useState("3");
  const [windowText, setWindowText] = useState("15");
  const uuid = profile.uuid;

  // Each read says its own failure and answers a fallback, so the whole read never fails.
  useLoadWhileOpen(
    open,
    "crash detection settings",
    async ({ live }) => {
      setLoaded(null);
      const [settings, plugin, crashes] = await Promise.all([
        call("get_crash_detection_settings_by_profile", { profileUuid: uuid }).then(
          (r) => crashFormFrom(r),
          (e) => {
            console.error("Failed to load crash detection settings:", e);
            toast.error("Failed to load settings");
            return { ...DEFAULT_CRASH_FORM };
          },
        ),
        call("check_local_bridge_plugin_installed", { profileUuid: uuid }).then(
          (r) => r === true,
          () => false,
        ),
        call("get_crash_events_by_profile", { profileUuid: uuid, limit: 10 }).then(
          (r): CrashEventRow[] => r,
          (e) => {
            console.error("Failed to load crash events:", e);
            return [] as CrashEventRow[];
          },
        ),
      ]);
      let recent = 0;
      if (crashes.length > 0) {
        recent = await call("get_recent_crash_count", { profileUuid: uuid, windowMinutes: settings.restart_window_minutes }).then(
          (n) => n,
          () => 0,
        );
      }
      if (!live()) return;
      setForm(settings);
      setAttemptsText(String(settings.max_restart_attempts));
      setWindowText(String(settings.restart_window_minutes));
      setLoaded({ form: settings, plugin, crashes, recent });
    },
    () => undefined,
    [uuid],
  );

  const current = useCallback(() => form, [form]);
  const sync = useSyncToServers(uuid, CRASH_MEMBER, current);
  const set = (patch: Partial<CrashForm>) => setForm((f) => ({ ...f, ...patch }));

  const { saving, save } = useSettingsSave({
    write: () => call("update_crash_detection_settings", { profileUuid: uuid, request: form }),
    succeeded: () => toast.success("Crash detection settings saved successfully"),
    failed: (e) => toast.error(`Failed to save settings: ${errorText(e)}`),
    close: () => onOpenChange(false),
  });

  const busy = saving || sync.syncing;
  const off = !form.enabled || busy;
  const plugin = loaded?.plugin ?? false;
  const restarts = form.auto_restart_enabled || form.auto_restart_hung_enabled;
  const title = (
    <span className="card-title-row">
      Crash Detection Settings - {profile.name} <span className="badge badge-orange">Experimental</span>
    </span>
  );

  return (
    <ServerSettingsModal
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      description="Configure automatic crash detection and recovery for this server (experimental feature)"
      loaded={loaded !== null}
      saving={saving}
      busy={busy}
      onSync={() => void sync.start()}
      onSave={() => void save()}
      beside={sync.confirmation}
    >
      <Notice tone="amber" title="Experimental Feature">
        Crash detection is an experimental feature. Use caution when enabling auto-restart — monitor your servers closely to ensure it
        behaves as expected for your setup.
      </Notice>

      <SettingsCard title="Status" description="Enable or disable crash detection for this server">
        <SwitchField
          label="Enable Crash Detection"
          description="Monitor server health and automatically detect crashes"
          checked={form.enabled}
          disabled={busy}
          onCheckedChange={(on) => set({ enabled: on })}
        />
      </SettingsCard>

      <SettingsCard title="Monitoring Configuration" description="Adjust how crash detection monitors your server">
        <Slider
          label={`Check Interval: ${form.check_interval_secs} seconds`}
          value={form.check_interval_secs}
          min={15}
          max={300}
          step={15}
          disabled={off}
          onChange={(v) => set({ check_interval_secs: v })}
        />
        <p className="switch-description">How often to check server health (15-300 seconds)</p>
        <Slider
          label={`Startup Grace Period: ${Math.floor(form.grace_period_secs / 60)} minutes`}
          value={form.grace_period_secs}
          min={0}
          max={600}
          step={60}
          disabled={off}
          onChange={(v) => set({ grace_period_secs: v })}
        />
        <p className="switch-description">Time after server start before crash detection begins (0-10 minutes). Set to 0 to disable.</p>
      </SettingsCard>

      <SettingsCard title="Crash Type Detection" description="Choose which types of crashes to detect">
        <SwitchField
          label="Detect Terminated Crashes"
          description="Detect when server process terminates unexpectedly (with or without crashstack evidence)"
          checked={form.detect_terminated}
          disabled={off}
          onCheckedChange={(on) => set({ detect_terminated: on })}
        />
        <div className={plugin ? "" : "plugin-missing"}>
          {!plugin && <span className="badge badge-grey plugin-required">Plugin Required</span>}
          <SwitchField
            label="Detect Hung/Frozen Server"
            description={
              plugin ? "Detect when server game thread is frozen via plugin heartbeat" : "Requires VelkorServerManagerHelper plugin (not installed)"
            }
            checked={plugin && form.detect_hung}
            disabled={off || !plugin}
            onCheckedChange={(on) => setForm((f) => setDetectHung(f, on))}
          />
        </div>
        {form.enabled && !plugin && (
          <Notice tone="blue" title="Plugin Not Installed">
            Hung server detection requires the VelkorServerManagerHelper plugin. Install it from the Server Settings → ArkAPI Settings to
            enable this feature.
          </Notice>
        )}
        {form.enabled && plugin && form.detect_hung && (
          <Notice tone="amber" title="Hung Detection Active - Very Experimental">
            The plugin monitors the game thread via heartbeat. However, this feature is prone to<strong> false positives</strong> due to
            many edge cases: garbage collection pauses, mod loading, large world saves, and other operations that temporarily block the
            game thread. Use with caution and monitor your servers closely. Consider disabling auto-restart for hung detection unless you
            are comfortable with potential false restarts.
          </Notice>
        )}
        {form.enabled && !form.detect_terminated && !(plugin && form.detect_hung) && (
          <Notice tone="red" title="No crash types selected">
            At least one crash type should be enabled for crash detection to work.
          </Notice>
        )}
      </SettingsCard>

      <SettingsCard title="Auto-Restart Configuration" description="Automatically restart the server when a crash is detected">
        <SwitchField
          label="Auto-Restart on Crash"
          description="Automatically restart when the server process terminates unexpectedly"
          checked={form.auto_restart_enabled}
          disabled={off}
          onCheckedChange={(on) => set({ auto_restart_enabled: on })}
        />
        <SwitchField
          label="Auto-Restart on Hung/Frozen"
          description="Automatically restart when the server is detected as hung or frozen"
          checked={form.auto_restart_hung_enabled}
          disabled={off || !form.detect_hung}
          onCheckedChange={(on) => set({ auto_restart_hung_enabled: on })}
        />
        {restarts && (
          <div className="settings-subsection">
            <WholeNumberField
              id={`crash-attempts-${uuid}`}
              label="Max Restart Attempts"
              help="Maximum restart attempts within time window"
              text={attemptsText}
              disabled={off}
              onChange={(t) => {
                setAttemptsText(t);
                set({ max_restart_attempts: integerOr(t, 3) });
              }}
            />
            <WholeNumberField
              id={`crash-window-${uuid}`}
              label="Time Window (minutes)"
              help="Restart limit resets after this duration"
              text={windowText}
              disabled={off}
              onChange={(t) => {
                setWindowText(t);
                set({ restart_window_minutes: integerOr(t, 15) });
              }}
            />
            <Notice tone="blue" title="Restart Loop Prevention">
              After {form.max_restart_attempts} restart attempts within {form.restart_window_minutes} minutes, manual intervention will be
              required.
            </Notice>
          </div>
        )}
      </SettingsCard>

      <SettingsCard title="Offline Server Detection" description="Automatically restart server if detected offline (fallback detection)">
        <SwitchField
          label="Enable Offline Restart"
          description="Restart server if it's detected as offline (process not running)"
          checked={form.offline_restart_enabled}
          disabled={off}
          onCheckedChange={(on) => set({ offline_restart_enabled: on })}
        />
        {form.offline_restart_enabled && (
          <Notice tone="blue" title="Fallback Detection">
            This feature acts as a safety net. If the server is detected as offline and no crash was detected, it will be restarted
            automatically. Uses the same check interval and respects the startup grace period and restart limits.
          </Notice>
        )}
      </SettingsCard>

      <SettingsCard title="Discord Notifications" description="Receive crash alerts via Discord webhook">
        <div className="setup-field">
          <label htmlFor={`crash-webhook-${uuid}`}>Discord Webhook URL (Optional)</label>
          <SecretField
            id={`crash-webhook-${uuid}`}
            value={form.discord_webhook_url ?? ""}
            placeholder="https://discord.com/api/webhooks/..."
            showLabel="Show webhook URL"
            hideLabel="Hide webhook URL"
            disabled={off}
            onChange={(v) => set({ discord_webhook_url: blankToNull(v) })}
          />
          <p className="switch-description">Leave empty to disable Discord notifications</p>
        </div>
        {form.discord_webhook_url && form.enabled && (
          <>
            <label className="sync-check ping-everyone">
              <input type="checkbox" checked={form.ping_everyone} disabled={off} onChange={(e) => set({ ping_everyone: e.target.checked })} />
              Ping @everyone on crash notifications
            </label>
            <div className="setup-field">
              <label htmlFor={`crash-roles-${uuid}`}>Ping Role IDs (Optional)</label>
              <input
                id={`crash-roles-${uuid}`}
                className="input"
                placeholder="1234567890,0987654321"
                value={form.ping_role_ids ?? ""}
                disabled={off}
                onChange={(e) => set({ ping_role_ids: blankToNull(e.target.value) })}
              />
              <p className="switch-description">Comma-separated Discord role IDs to ping. Right-click role → Copy ID (Developer Mode required)</p>
            </div>
          </>
        )}
      </SettingsCard>

      {loaded && loaded.crashes.length > 0 && (
        <SettingsCard
          title="Recent Crash History"
          description="Last 10 detected crashes for this server"
          mark={
            <span className="badge badge-neutral">
              {loaded.recent} in last {loaded.form.restart_window_minutes}min
            </span>
          }
        >
          <ul className="crash-list">
            {loaded.crashes.map((e) => (
              <CrashLine key={e.id} event={e} />
            ))}
          </ul>
        </SettingsCard>
      )}
    </ServerSettingsModal>
  );
}
