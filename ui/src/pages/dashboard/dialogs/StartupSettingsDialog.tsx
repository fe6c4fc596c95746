import { useCallback, useState } from "react";
import { toast } from "sonner";
import { Notice, ServerSettingsModal, SettingsCard, useSettingsSave } from "../../../controls/settings-dialog";
import { SwitchField } from "../../../controls/Switch";
import { useLoadWhileOpen } from "../../../controls/use-load-while-open";
import { useSyncToServers } from "../../../controls/SyncToServersConfirmation";
import { STARTUP_MEMBER, type StartupForm } from "../../../controls/sync-to-servers";
import { call, errorText } from "../../../shell";
import type { ServerDialogProps } from "./CrashDetectionSettingsDialog";
import { DEFAULT_STARTUP_FORM, startupFormFrom } from "./startup-settings";
import "./server-dialogs.css";

export function StartupSettingsDialog({ profile, open, onOpenChange }: ServerDialogProps) {
  const [form, setForm] = useState<StartupForm>(DEFAULT_STARTUP_FORM);
  const [checking, setChecking] = useState(false);
  const uuid = profile.uuid;

  const loading = useLoadWhileOpen(
    open,
    "startup settings",
    async ({ live }) => {
      const r = await call("get_startup_settings", { profileUuid: uuid });
      if (live()) setForm(startupFormFrom(r));
    },
    () => toast.error("Failed to load settings"),
    [uuid],
  );

  const current = useCallback(() => form, [form]);
  const sync = useSyncToServers(uuid, STARTUP_MEMBER, current);

  // An automated restart that already updates before start refuses the switch.
  const setUpdate = async (on: boolean) => {
    if (!on) {
      setForm((f) => ({ ...f, update_before_start: false }));
      return;
    }
    setChecking(true);
    try {
      const conflict = await call("check_update_before_start_conflict", { profileUuid: uuid, source: "startup_settings" });
      if (typeof conflict === "string" && conflict) {
        toast.error(conflict);
        return;
      }
    } catch (e) {
      console.error("Failed to check for an update-before-start conflict:", e);
    } finally {
      setChecking(false);
    }
    setForm((f) => ({ ...f, update_before_start: true }));
  };

  const { saving, save } = useSettingsSave({
    write: () => call("update_startup_settings", { profileUuid: uuid, request: form }),
    succeeded: () => toast.success("Startup settings saved successfully"),
    failed: (e) => toast.error(`Failed to save settings: ${errorText(e)}`),
    close: () => onOpenChange(false),
  });

  const busy = saving || sync.syncing;
  const off = !form.enabled || busy;
  return (
    <ServerSettingsModal
      open={open}
      onOpenChange={onOpenChange}
      title={loading ? "Loading..." : `Server Startup Settings - ${profile.name}`}
      description={loading ? undefined : "Configure actions that run automatically before the server starts"}
      loaded={!loading}
      saving={saving}
      busy={busy}
      onSync={() => void sync.start()}
      onSave={() => void save()}
      beside={sync.confirmation}
    >
      <SettingsCard title="Status" description="Enable or disable startup settings for this server">
        <SwitchField
          label="Enable Startup Settings"
          description="Apply custom actions before server starts"
          checked={form.enabled}
          disabled={busy}
          onCheckedChange={(on) => setForm((f) => ({ ...f, enabled: on }))}
        />
      </SettingsCard>
      <SettingsCard title="Mod Cache Management" description="Control how mod files are handled before server startup">
        <SwitchField
          label="Delete Mod Cache Before Start"
          description="Force fresh mod downloads on every server start"
          checked={form.delete_mods_before_start}
          disabled={off}
          onCheckedChange={(on) => setForm((f) => ({ ...f, delete_mods_before_start: on }))}
        />
        {form.enabled && form.delete_mods_before_start && (
          <Notice tone="amber" title="Warning">
            This will delete the entire <code>ShooterGame\Binaries\Win64\ShooterGame</code> folder before each server start. All mods will be
            re-downloaded, which may increase startup time significantly.
          </Notice>
        )}
        {!form.enabled && <p className="muted small">Enable startup settings above to configure mod cache options.</p>}
      </SettingsCard>
      <SettingsCard title="Auto Update Before Start" description="Check for game and mod updates before starting the server">
        <SwitchField
          label="Update Before Start"
          description="Check for and apply any available updates before each server start"
          checked={form.update_before_start}
          disabled={off || checking}
          onCheckedChange={(on) => void setUpdate(on)}
        />
        {form.enabled && form.update_before_start && (
          <Notice tone="blue" title="Pre-Start Update Check">
            Before each server start, the app will check for game and mod updates. If updates are found, they will be applied before the
            server starts. This uses the global auto-update settings to determine which updates to check for.
          </Notice>
        )}
        {!form.enabled && <p className="muted small">Enable startup settings above to configure auto update options.</p>}
      </SettingsCard>
      <SettingsCard title="How It Works" description="Understanding when startup settings are applied">
        <p className="note-title">Automatic Execution</p>
        <p className="switch-description">Startup settings are applied automatically every time this server starts, including:</p>
        <ul className="startup-list">
          <li>Manual starts from the dashboard</li>
          <li>Scheduled automated restarts</li>
          <li>Crash recovery restarts</li>
          <li>Auto-update restarts</li>
        </ul>
      </SettingsCard>
    </ServerSettingsModal>
  );
}
