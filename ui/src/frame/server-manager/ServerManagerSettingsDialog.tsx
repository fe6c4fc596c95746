import { useEffect, useRef, useState, type ReactNode } from "react";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { SwitchField } from "../../controls/Switch";
import { notifyError, notifyInfo, notifySuccess } from "../../controls/toast";
import { call, errorText } from "../../shell";
import { useUpdateCheckFailure } from "../../services/VersionProvider";
import type { MenuDialogProps } from "../menu-dialog";
import {
  APP_SETTINGS_CHANGED_EVENT,
  DEFAULT_WINDOW_BEHAVIOR,
  readWindowBehaviorSettings,
  type AppWindowBehaviorSettings,
  type BadgeSetting,
} from "../window-behavior";
import { ExcludedProfilesDialog } from "./ExcludedProfilesDialog";
import { excludedProfiles, toggleExcluded, type ProfileName } from "./excluded-profiles";

type Flag = { [K in keyof AppWindowBehaviorSettings]: AppWindowBehaviorSettings[K] extends boolean ? K : never }[keyof AppWindowBehaviorSettings];

const BADGE_SWITCHES: readonly [BadgeSetting, string, string][] = [
  ["show_admin_badge", "Admin (UAC) badge", "Show the admin/UAC status indicator in the titlebar."],
  ["show_eos_badge", "EOS status badge", "Show the EOS connection status indicator in the titlebar."],
  ["show_steamcmd_badge", "SteamCMD status badge", "Show the SteamCMD status indicator in the titlebar."],
  ["show_plugin_update_badge", "Plugin update badge", "Show a badge when server plugins have available updates."],
  ["show_player_count_badge", "Player count badge", "Show the total number of players online across all servers in the titlebar."],
];

async function readProfileNames(): Promise<ProfileName[]> {
  try {
    return ((await call("list_profiles")) ?? []).map((p) => ({ uuid: p.uuid, name: p.name }));
  } catch (e) {
    console.error("Failed to load profiles:", e);
    return [];
  }
}

// Launch at start-up refused by the system: the operator must act on it (move the folder, turn on
// lingering), so it stays shown beside its switch until dismissed, changed or saved again.
type StartupRefusal = { wanted: boolean; text: string };

// Launch at start-up is changed through its own command first (it creates or removes the start-up
// entry), and only when it differs from what is stored, so an unchanged switch calls neither. A
// refusal there leaves that switch as it was and stores the rest of the dialog: a tray or badge
// setting has nothing to do with the system's service manager.
async function saveWindowBehavior(settings: AppWindowBehaviorSettings): Promise<{ saved: AppWindowBehaviorSettings; refusal: StartupRefusal | null }> {
  const stored = await readWindowBehaviorSettings();
  const storedLaunch = stored?.launch_on_windows_startup_enabled === true;
  const wanted = settings.launch_on_windows_startup_enabled;
  let refusal: StartupRefusal | null = null;
  if (wanted !== storedLaunch) {
    try {
      if (wanted) await call("enable_launch_on_startup");
      else await call("disable_launch_on_startup");
    } catch (e) {
      refusal = { wanted, text: errorText(e) };
    }
  }
  const saved = refusal ? { ...settings, launch_on_windows_startup_enabled: storedLaunch } : settings;
  await call("set_app_window_behavior_settings", { settings: saved });
  return { saved, refusal };
}

function StartupRefusalNotice({ refusal, onDismiss }: { refusal: StartupRefusal; onDismiss: () => void }) {
  const shown = useRef<HTMLDivElement>(null);
  // In sight even when the save was clicked with the dialog scrolled to its end. (Braced: the call
  // may return a promise, which React would take for a clean-up.)
  useEffect(() => {
    shown.current?.scrollIntoView?.({ block: "nearest" });
  }, [refusal]);
  return (
    <div className="dismissable-error" ref={shown} data-testid="startup-refusal">
      <div className="error-box startup-refusal" role="alert">
        <p className="note-title">Launch at system start-up stays {refusal.wanted ? "off" : "on"}; the other settings were saved.</p>
        <p>{refusal.text}</p>
      </div>
      <button type="button" className="button button-ghost button-small" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title}>
      <h3 className="settings-section-title">{title}</h3>
      {children}
    </section>
  );
}

export function ServerManagerSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const [form, setForm] = useState<AppWindowBehaviorSettings>(DEFAULT_WINDOW_BEHAVIOR);
  const [profiles, setProfiles] = useState<ProfileName[]>([]);
  const [saving, setSaving] = useState(false);
  const [excludedOpen, setExcludedOpen] = useState(false);
  const [startupRefusal, setStartupRefusal] = useState<StartupRefusal | null>(null);
  const updateFailure = useUpdateCheckFailure();

  // A failed read of the settings keeps the form as it was and says so; the names never fail.
  const readForm = async (live: () => boolean) => {
    const [settings, names] = await Promise.all([
      readWindowBehaviorSettings().catch((e: unknown) => {
        notifyError("load Server Manager settings", e);
        return null;
      }),
      readProfileNames(),
    ]);
    if (!live()) return;
    if (settings) setForm(settings);
    setProfiles(names);
  };
  const loading = useLoadWhileOpen(open, "Server Manager settings", ({ live }) => readForm(live), () => undefined, []);
  useEffect(() => {
    if (open) return;
    setExcludedOpen(false);
    setStartupRefusal(null);
  }, [open]);

  const save = async () => {
    setSaving(true);
    setStartupRefusal(null);
    try {
      const { saved, refusal } = await saveWindowBehavior(form);
      window.dispatchEvent(new CustomEvent(APP_SETTINGS_CHANGED_EVENT));
      if (refusal) {
        setForm(saved);
        setStartupRefusal(refusal);
        notifyInfo("Server Manager settings saved, except launch at system start-up", "The reason is shown under its switch.");
      } else {
        notifySuccess("Server Manager settings saved");
      }
    } catch (e) {
      notifyError("save Server Manager settings", e);
      // The switches then show what is really stored.
      await readForm(() => true);
    } finally {
      setSaving(false);
    }
  };

  const busy = loading || saving;
  const flag = (key: Flag, label: string, description?: string) => (
    <SwitchField
      label={label}
      description={description}
      checked={form[key]}
      disabled={busy}
      onCheckedChange={(on) => {
        if (key === "launch_on_windows_startup_enabled") setStartupRefusal(null);
        setForm((f) => ({ ...f, [key]: on }));
      }}
    />
  );
  const excluded = excludedProfiles(form.auto_start_excluded_profiles, profiles);

  return (
    <>
      <Modal
        open={open}
        onOpenChange={onOpenChange}
        title="Server Manager Settings"
        description="Configure application window behavior and tray options."
        hideClose
        className="modal-wide"
        footer={
          <>
            <button className="button button-ghost" disabled={saving} onClick={() => onOpenChange(false)}>
              Cancel
            </button>
            <BusyButton busy={saving} disabled={loading} label="Save" busyLabel="Saving..." onClick={() => void save()} />
          </>
        }
      >
        <Section title="Window Behavior">
          {flag("minimize_to_tray", "Minimize to system tray", "When minimizing, hide the window and keep it in the tray.")}
          {flag(
            "close_to_tray_option",
            "Show tray option on close",
            'When closing, include a "Send to tray" option in the confirmation dialog.',
          )}
        </Section>
        <Section title="Server Auto-Start">
          {flag("auto_start_servers_enabled", "Auto-start servers on application launch", "Automatically start servers when the application launches")}
          {form.auto_start_servers_enabled && (
            <div className="settings-subsection">
              <p className="switch-label">Excluded Profiles</p>
              <p className="switch-description">Select which server profiles to exclude from auto-start.</p>
              <button className="button button-ghost" disabled={busy} onClick={() => setExcludedOpen(true)}>
                Manage Excluded Profiles ({excluded.length})
              </button>
              {excluded.length > 0 && (
                <ul className="excluded-names" data-testid="excluded-names">
                  {excluded.map((p) => (
                    <li key={p.uuid}>{p.name}</li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </Section>
        <Section title="Start at Boot">
          {flag(
            "launch_on_windows_startup_enabled",
            "Launch at system start-up",
            "Start the manager without a window 30 seconds after the system boots, before anyone logs in.",
          )}
          {startupRefusal && <StartupRefusalNotice refusal={startupRefusal} onDismiss={() => setStartupRefusal(null)} />}
          <p className="settings-note">
            Installs the systemd timer velkor-ark-manager.timer with its service: a system service when the manager runs as root,
            otherwise a service of your user, which starts before login only once lingering is on (loginctl enable-linger).
          </p>
        </Section>
        <Section title="Beta Updates">
          {updateFailure && (
            <p className="settings-note" data-testid="self-update-state">
              {updateFailure}
            </p>
          )}
          {flag("opt_in_beta_updates", "Opt-in to beta updates", "Receive pre-release updates to test new features before they are officially released.")}
          {form.opt_in_beta_updates && (
            <div className="note-amber">
              Beta versions may contain bugs or incomplete features. You can switch back to stable releases at any time by disabling
              this option.
            </div>
          )}
        </Section>
        <Section title="Titlebar Badges">{BADGE_SWITCHES.map(([key, label, description]) => <div key={key}>{flag(key, label, description)}</div>)}</Section>
      </Modal>
      <ExcludedProfilesDialog
        open={open && excludedOpen}
        onOpenChange={setExcludedOpen}
        profiles={profiles}
        excluded={form.auto_start_excluded_profiles}
        onToggle={(uuid, on) =>
          setForm((f) => ({ ...f, auto_start_excluded_profiles: toggleExcluded(f.auto_start_excluded_profiles, profiles, uuid, on) }))
        }
      />
    </>
  );
}
