import { Loader2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Slider } from "../../controls/Slider";
import { SwitchField } from "../../controls/Switch";
import { useAutoUpdate, type AutoUpdateSettings } from "../../services/AutoUpdateProvider";
import { call } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import { intervalProgress, rereadDue, timeLeftDays } from "./interval-countdown";
import { Countdown, ExclusionList, useTick } from "./settings-parts";
import "./settings-dialogs.css";
import { SettingsCard, SettingsDialogFrame } from "../../controls/settings-dialog";
import type { ProfileName } from "../../services/profile-record";

type MessageKey = "game_update_message" | "mod_update_message" | "combined_update_message";
const MESSAGES: readonly [MessageKey, string, string][] = [
  ["game_update_message", "Game Update Message", "Server will restart in {time} for a Game Update..."],
  ["mod_update_message", "Mod Update Message", "Server will restart in {time} to update mods: {mod_names}..."],
  ["combined_update_message", "Combined Update Message", "Server will restart in {time} for a Game Update and mod updates: {mod_names}..."],
];

export function AutoUpdateSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const service = useAutoUpdate();
  const { settings: storedSettings, isLoadingSettings, setAutoUpdateSettings, getServiceStatus, getNextAutoUpdateCheck } = service;
  const { startAutoUpdateService, stopAutoUpdateService, rescheduleAutoUpdateCheck } = service;
  const [edited, setEdited] = useState<AutoUpdateSettings>(storedSettings);
  const [profiles, setProfiles] = useState<ProfileName[]>([]);
  const [running, setRunning] = useState(false);
  const [next, setNext] = useState<number | null>(null);
  const [reading, setReading] = useState(false);
  const [saving, setSaving] = useState(false);
  const lastRead = useRef(0);
  const now = useTick(open);

  const readNext = useCallback(async () => {
    lastRead.current = Date.now();
    setNext(await getNextAutoUpdateCheck());
  }, [getNextAutoUpdateCheck]);

  const readStatus = useCallback(async () => {
    setReading(true);
    try {
      setRunning(await getServiceStatus());
      await readNext();
    } finally {
      setReading(false);
    }
  }, [getServiceStatus, readNext]);

  useEffect(() => {
    if (open) setEdited(storedSettings);
  }, [open, storedSettings]);

  useEffect(() => {
    if (!open) return;
    call("list_profiles")
      .then((list) => setProfiles((list ?? []).map((p) => ({ uuid: p.uuid, name: p.name }))))
      .catch((e) => console.error("Failed to load profiles:", e));
    void readStatus();
  }, [open, readStatus]);

  useEffect(() => {
    if (!open || !running || !rereadDue(next, now, lastRead.current)) return;
    void readNext();
  }, [open, running, next, now, readNext]);

  const set = (patch: Partial<AutoUpdateSettings>) => setEdited((x) => ({ ...x, ...patch }));

  const save = async () => {
    const before = storedSettings;
    const after = edited;
    setSaving(true);
    try {
      try {
        await setAutoUpdateSettings(after);
      } catch {
        return; // the service has shown the failure
      }
      try {
        if (!before.enabled && after.enabled) {
          await startAutoUpdateService();
          setRunning(true);
          await readNext();
        } else if (before.enabled && !after.enabled) {
          await stopAutoUpdateService();
          setRunning(false);
          setNext(null);
        } else if (after.enabled && running && before.check_interval_minutes !== after.check_interval_minutes) {
          await rescheduleAutoUpdateCheck(after.check_interval_minutes);
          await readNext();
        }
      } catch (e) {
        console.error("Failed to follow the auto-update settings with the service:", e);
      }
    } finally {
      setSaving(false);
    }
  };

  const intervalMs = Math.max(1, storedSettings.check_interval_minutes * 60_000);
  const shownNext = running ? next : null;
  const percent = shownNext === null ? null : intervalProgress(now, shownNext, intervalMs, 1);

  return (
    <SettingsDialogFrame
      open={open}
      onOpenChange={onOpenChange}
      title="Auto-Update Settings"
      description="Configure automatic updates for game files and mods. The service will check for updates at regular intervals and restart servers when updates are found."
      saving={saving}
      saveDisabled={isLoadingSettings}
      onSave={() => void save()}
    >
        <SettingsCard
          title="Service Status"
          description="Auto-update background service status"
          mark={reading ? <Loader2 size={16} className="spin" aria-label="Reading the service status" /> : undefined}
        >
          <div className="countdown-line card-title-row">
            <span>
              <span className="switch-label">Service Status:</span>{" "}
              <span className={`badge badge-${running ? "green" : "grey"}`} data-testid="service-state">
                {running ? "Running" : "Stopped"}
              </span>
            </span>
            <button type="button" className="button button-ghost button-small" disabled={reading} onClick={() => void readStatus()}>
              <RefreshCw size={14} /> Refresh
            </button>
          </div>
          <Countdown
            label="Next Check:"
            next={shownNext}
            now={now}
            left={timeLeftDays}
            percent={percent}
            dueText=" Checking now..."
            unknownText={
              <span className="muted">
                —{!running && <span className="countdown-stopped"> Service is stopped</span>}
              </span>
            }
          />
        </SettingsCard>

        <SettingsCard title="General Settings" description="Configure when and how auto-updates should run">
          <SwitchField
            label="Enable Auto-Updates"
            description="Enable automatic checking and updating of servers"
            checked={edited.enabled}
            disabled={saving}
            onCheckedChange={(on) => set({ enabled: on })}
          />
          <Slider
            label="Check Interval"
            value={edited.check_interval_minutes}
            min={5}
            max={1440}
            step={5}
            disabled={saving}
            onChange={(m) => set({ check_interval_minutes: m })}
          />
          <p className="switch-label" data-testid="check-interval">
            {edited.check_interval_minutes} minutes
          </p>
          <p className="switch-description">How often to check for updates (minimum 5 minutes, maximum 24 hours)</p>
        </SettingsCard>

        <SettingsCard title="Update Types" description="Choose which types of updates to check for">
          <SwitchField
            label="Game Updates (SteamCMD)"
            description="Check for ARK: Reridore Ascended server updates"
            checked={edited.game_updates_enabled}
            disabled={saving}
            onCheckedChange={(on) => set({ game_updates_enabled: on })}
          />
          <SwitchField
            label="Mod Updates (CurseForge)"
            description="Check for mod updates from CurseForge"
            checked={edited.mod_updates_enabled}
            disabled={saving}
            onCheckedChange={(on) => set({ mod_updates_enabled: on })}
          />
        </SettingsCard>

        <SettingsCard title="Update Messages">
          <p className="switch-description">
            Customize the messages sent to players before server restarts for updates. Use <code>{"{time}"}</code> for countdown time (e.g., 7 minutes 30
            seconds) and <code>{"{mod_names}"}</code> for mod list.
          </p>
          {MESSAGES.map(([key, label, placeholder]) => (
            <div className="setup-field" key={key}>
              <label htmlFor={`auto-update-${key}`}>{label}</label>
              <textarea
                id={`auto-update-${key}`}
                className="input"
                rows={3}
                placeholder={placeholder}
                value={edited[key]}
                disabled={saving}
                onChange={(e) => set({ [key]: e.target.value })}
              />
            </div>
          ))}
        </SettingsCard>

        <SettingsCard
          title="Exclude Servers from Auto-Updates"
          description="Select which servers should be excluded from automatic update checks. Excluded servers will not be checked or updated by the auto-update service."
        >
          <ExclusionList
            profiles={profiles}
            excluded={edited.excluded_profile_uuids}
            disabled={saving}
            noun="server"
            note="Excluded servers will not be checked for updates by the auto-update service."
            onChange={(excluded_profile_uuids) => set({ excluded_profile_uuids })}
          />
        </SettingsCard>
    </SettingsDialogFrame>
  );
}
