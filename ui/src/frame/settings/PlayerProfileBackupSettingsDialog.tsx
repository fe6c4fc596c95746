import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Slider } from "../../controls/Slider";
import { SwitchField } from "../../controls/Switch";
import { notifyError, notifySuccess } from "../../controls/toast";
import { call, errorText } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import { intervalProgress, intervalText, rereadDue, timeLeftHours } from "./interval-countdown";
import { allWrites, cleanupWrites, DEFAULT_PLAYER_BACKUP, firstFailure, fromStored, type PlayerBackupSettings } from "./player-profile-backup";
import { Countdown, countOf, ExclusionList, useTick } from "./settings-parts";
import "./settings-dialogs.css";
import { SettingsCard, SettingsDialogFrame } from "../../controls/settings-dialog";
import type { ProfileName } from "../../services/profile-record";

interface Loaded {
  settings: PlayerBackupSettings;
  excluded: string[];
  profiles: ProfileName[];
}

async function readNext(): Promise<number | null> {
  try {
    const next = await call("get_player_profile_periodic_backup_timing");
    return typeof next === "number" ? next : null;
  } catch (e) {
    console.error("Failed to read the next periodic player backup:", e);
    return null;
  }
}

async function readAll(): Promise<Loaded> {
  const [settings, excluded, profiles] = await Promise.all([
    call("get_player_profile_backup_settings"),
    call("get_player_profile_excluded_servers"),
    call("list_profiles"),
  ]);
  return {
    settings: fromStored(settings),
    excluded: Array.isArray(excluded) ? excluded : [],
    profiles: (profiles ?? []).map((p) => ({ uuid: p.uuid, name: p.name })),
  };
}

const periodicOn = (s: PlayerBackupSettings) => s.player_profile_backups_enabled && s.player_profile_backup_periodic;

export function PlayerProfileBackupSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const [v, setV] = useState<Loaded>({ settings: DEFAULT_PLAYER_BACKUP, excluded: [], profiles: [] });
  // What is stored as far as the dialog knows: the interval a reschedule compares with, the
  // switch the back end's clean-up checks.
  const [stored, setStored] = useState<PlayerBackupSettings>(DEFAULT_PLAYER_BACKUP);
  const [next, setNext] = useState<number | null>(null);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [cleaning, setCleaning] = useState(false);
  const lastRead = useRef(0);
  const now = useTick(open);

  const load = useCallback(async (showLoading: boolean) => {
    if (showLoading) setLoading(true);
    try {
      const loaded = await readAll();
      setV(loaded);
      setStored(loaded.settings);
      lastRead.current = Date.now();
      setNext(periodicOn(loaded.settings) ? await readNext() : null);
    } catch (e) {
      notifyError("load player profile backup settings", e);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (open) void load(true);
  }, [open, load]);

  const s = v.settings;
  const countdownOn = open && !loading && periodicOn(s);
  useEffect(() => {
    if (!countdownOn || !rereadDue(next, now, lastRead.current)) return;
    lastRead.current = now;
    void readNext().then(setNext);
  }, [countdownOn, next, now]);

  const set = (patch: Partial<PlayerBackupSettings>) => setV((x) => ({ ...x, settings: { ...x.settings, ...patch } }));

  const save = async () => {
    setSaving(true);
    try {
      const failure = await firstFailure(allWrites(s, v.excluded));
      if (failure !== null) {
        // Some writes may have been stored and others not: show what is stored now.
        toast.error("Failed to save settings", { description: `${errorText(failure).replace(/\.$/, "")}. The stored settings are shown again.` });
        await load(false);
        return;
      }
      if (periodicOn(s)) {
        try {
          if (s.player_profile_backup_interval_minutes !== stored.player_profile_backup_interval_minutes) {
            await call("reschedule_player_profile_periodic_backup", { newIntervalMinutes: s.player_profile_backup_interval_minutes });
          }
          lastRead.current = Date.now();
          setNext(await readNext());
        } catch (e) {
          console.error("Failed to reschedule the periodic player backup:", e);
        }
      } else {
        setNext(null);
      }
      setStored(s);
      notifySuccess("Settings saved", "Player profile backup settings have been saved successfully");
    } finally {
      setSaving(false);
    }
  };

  // Runs with the card's values: they are written first, so a longer retention just chosen is kept.
  const runCleanup = async () => {
    if (!stored.player_profile_backups_enabled) {
      toast.error("Cannot run cleanup", { description: "Player profile backups must be enabled first" });
      return;
    }
    setCleaning(true);
    try {
      for (const write of cleanupWrites(s)) {
        try {
          await write();
        } catch (e) {
          notifyError("save cleanup settings", e);
          return;
        }
      }
      setStored((x) => ({
        ...x,
        player_profile_cleanup_enabled: s.player_profile_cleanup_enabled,
        player_profile_retention_days: s.player_profile_retention_days,
        player_profile_max_backups_per_player: s.player_profile_max_backups_per_player,
      }));
      notifySuccess("Cleanup completed", await call("run_player_profile_cleanup"));
    } catch (e) {
      notifyError("run cleanup", e);
    } finally {
      setCleaning(false);
    }
  };

  const master = s.player_profile_backups_enabled;
  const off = loading || saving || !master;
  const cleanupOff = off || !s.player_profile_cleanup_enabled;
  const intervalMs = Math.max(1, stored.player_profile_backup_interval_minutes) * 60_000;
  const percent = next === null ? null : intervalProgress(now, next, intervalMs, 60_000);

  return (
    <SettingsDialogFrame
      open={open}
      onOpenChange={onOpenChange}
      title="Player Profile Backup Settings"
      description="Configure automatic player profile backup settings, cleanup policies, and retention rules."
      loading={loading}
      saving={saving}
      saveDisabled={loading}
      closeLabel="Close"
      onSave={() => void save()}
    >
      <SettingsCard title="Master Control">
        <SwitchField
          label="Enable Player Profile Backups"
          description="Master switch for all automatic player profile backup features"
          checked={master}
          disabled={loading || saving}
          onCheckedChange={(on) => set({ player_profile_backups_enabled: on })}
        />
        {master ? (
          <div className="notice notice-blue">
            <p className="note-title">Server Game Log Required</p>
            <p>
              Make sure "Enable Server Game Log" is enabled on each server for event-based backups (connect/disconnect) to work. This setting can be found in
              the server's configuration under General → Logging.
            </p>
          </div>
        ) : (
          <div className="note-amber">
            <p className="note-title">Player profile backups are disabled</p>
            <p>Enable this to activate automatic backup features when players connect, disconnect, or on a schedule.</p>
          </div>
        )}
      </SettingsCard>

      <SettingsCard title="Event-Based Backups">
        <SwitchField
          label="Backup on Player Connect"
          description="Create a backup when a player joins the server"
          checked={s.player_profile_backup_on_connect}
          disabled={off}
          onCheckedChange={(on) => set({ player_profile_backup_on_connect: on })}
        />
        <SwitchField
          label="Backup on Player Disconnect"
          description="Create a backup when a player leaves the server"
          checked={s.player_profile_backup_on_disconnect}
          disabled={off}
          onCheckedChange={(on) => set({ player_profile_backup_on_disconnect: on })}
        />
      </SettingsCard>

      <SettingsCard title="Periodic Backups">
        <SwitchField
          label="Enable Periodic Backups"
          description="Automatically create backups at regular intervals for online players"
          checked={s.player_profile_backup_periodic}
          disabled={off}
          onCheckedChange={(on) => set({ player_profile_backup_periodic: on })}
        />
        {s.player_profile_backup_periodic && (
          <div className="settings-subsection">
            <Slider
              label={`Backup Interval: ${intervalText(s.player_profile_backup_interval_minutes)}`}
              value={s.player_profile_backup_interval_minutes}
              min={15}
              max={360}
              step={15}
              disabled={off}
              minLabel="15 minutes"
              maxLabel="6 hours"
              onChange={(m) => set({ player_profile_backup_interval_minutes: m })}
            />
            {master && (
              <Countdown
                label="Next Backup:"
                next={next}
                now={now}
                left={timeLeftHours}
                percent={percent}
                dueText=" Backing up..."
                unknownText={<span className="muted">Waiting for first cycle...</span>}
              />
            )}
            <div className="notice notice-green">
              <p className="note-title">Automatic Backup</p>
              <p>
                When enabled, periodic backups automatically create backups for all online players at the specified interval. Backups are created even if
                players remain connected.
              </p>
            </div>
          </div>
        )}
      </SettingsCard>

      <SettingsCard title="Cleanup & Retention">
        <SwitchField
          label="Enable Automatic Cleanup"
          description="Automatically delete old backups based on retention period and backup count limits"
          checked={s.player_profile_cleanup_enabled}
          disabled={off}
          onCheckedChange={(on) => set({ player_profile_cleanup_enabled: on })}
        />
        <div className={`settings-subsection${s.player_profile_cleanup_enabled ? "" : " dimmed"}`}>
          <Slider
            label={`Retention Period: ${countOf(s.player_profile_retention_days, "day")}`}
            value={s.player_profile_retention_days}
            min={1}
            max={90}
            step={1}
            disabled={cleanupOff}
            minLabel="1 day"
            maxLabel="90 days"
            onChange={(d) => set({ player_profile_retention_days: d })}
          />
          <p className="switch-description">Backups older than {countOf(s.player_profile_retention_days, "day")} will be automatically deleted</p>
          <Slider
            label={`Max Backups Per Player: ${s.player_profile_max_backups_per_player}`}
            value={s.player_profile_max_backups_per_player}
            min={10}
            max={200}
            step={10}
            disabled={cleanupOff}
            minLabel="10 backups"
            maxLabel="200 backups"
            onChange={(n) => set({ player_profile_max_backups_per_player: n })}
          />
          <p className="switch-description">When a player exceeds this limit, the oldest backups will be automatically deleted</p>
        </div>
        {s.player_profile_cleanup_enabled && (
          <div className="note-amber">
            <p className="note-title">Cleanup runs automatically every hour</p>
            <p>The cleanup service will enforce both retention period and backup count limits. You can also run a manual cleanup using the button below.</p>
          </div>
        )}
        <div className="card-actions-row">
          <BusyButton
            className="button button-ghost"
            busy={cleaning}
            disabled={cleanupOff}
            label="Run Manual Cleanup Now"
            busyLabel="Running Cleanup..."
            onClick={() => void runCleanup()}
          />
        </div>
      </SettingsCard>

      <SettingsCard
        title="Exclude Servers from Player Profile Backups"
        description="Select which servers should be excluded from player profile backups. Manual backups will still work for excluded servers."
      >
        <ExclusionList
          profiles={v.profiles}
          excluded={v.excluded}
          disabled={off}
          noun="server"
          note="Excluded servers will be skipped during player profile backups but can still be backed up manually."
          onChange={(excluded) => setV((x) => ({ ...x, excluded }))}
        />
      </SettingsCard>
    </SettingsDialogFrame>
  );
}
