import { useCallback, useState } from "react";
import { toast } from "sonner";
import { errorText } from "../../../shell";
import { ServerSettingsModal, SettingsCard, useSettingsSave } from "../../../controls/settings-dialog";
import { SecretField } from "../../../controls/SecretField";
import { SwitchField } from "../../../controls/Switch";
import { useSyncToServers } from "../../../controls/SyncToServersConfirmation";
import { ALERT_MEMBER } from "../../../controls/sync-to-servers";
import { useLoadWhileOpen } from "../../../controls/use-load-while-open";
import { ALERT_TYPES, AlertService, type AlertType } from "../../../services/AlertService";
import type { ServerDialogProps } from "./CrashDetectionSettingsDialog";
import { alertFormFrom, alertRequest, EMPTY_ALERT_FORM, saveRefusal, testRefusal, type AlertForm } from "./alert-settings";
import "./server-dialogs.css";

function TextField(p: { id: string; label: string; value: string; placeholder: string; disabled: boolean; secret?: string; onChange: (v: string) => void }) {
  return (
    <div className="setup-field">
      <label htmlFor={p.id}>{p.label}</label>
      {p.secret ? (
        <SecretField
          id={p.id}
          value={p.value}
          placeholder={p.placeholder}
          showLabel={`Show ${p.secret}`}
          hideLabel={`Hide ${p.secret}`}
          disabled={p.disabled}
          onChange={p.onChange}
        />
      ) : (
        <input id={p.id} className="input" value={p.value} placeholder={p.placeholder} disabled={p.disabled} onChange={(e) => p.onChange(e.target.value)} />
      )}
    </div>
  );
}

export function ProfileAlertSettingsDialog({ profile, open, onOpenChange }: ServerDialogProps) {
  const [loaded, setLoaded] = useState(false);
  const [form, setForm] = useState<AlertForm>(EMPTY_ALERT_FORM);
  // What the back end holds: tests go to these targets, not to the unsaved form.
  const [stored, setStored] = useState<AlertForm>(EMPTY_ALERT_FORM);
  const [testing, setTesting] = useState<AlertType[]>([]);
  const uuid = profile.uuid;

  // A failed read keeps the form hidden: saving it would store empty settings over the real ones.
  useLoadWhileOpen(
    open,
    "alert settings",
    async ({ live }) => {
      setLoaded(false);
      const s = await AlertService.getOrCreateAlertSettings(uuid);
      if (!live()) return;
      setForm(alertFormFrom(s));
      setStored(alertFormFrom(s));
      setLoaded(true);
    },
    () => toast.error("Failed to load alert settings"),
    [uuid],
  );

  const current = useCallback(() => alertRequest(form), [form]);
  const sync = useSyncToServers(uuid, ALERT_MEMBER, current);
  const set = (k: keyof AlertForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));

  // Blank texts are left out of the request, which the back end stores as absent.
  const { saving, save } = useSettingsSave({
    write: () => AlertService.updateAlertSettings(uuid, alertRequest(form)),
    succeeded: () => toast.success("Alert settings saved successfully"),
    failed: (e) => {
      console.error("Failed to save alert settings:", e);
      toast.error("Failed to save alert settings");
    },
    close: () => onOpenChange(false),
  });
  // An address the back end would never send to is refused here, not stored to fail later.
  const saveChecked = () => {
    const refusal = saveRefusal(form);
    if (refusal) toast.error(refusal);
    else void save();
  };

  // The back end sends to the stored targets, so the refusals read those and not the form.
  const test = async (type: AlertType, label: string) => {
    const refusal = testRefusal(stored);
    if (refusal) {
      toast.error(refusal);
      return;
    }
    setTesting((t) => [...t, type]);
    try {
      await AlertService.testAlertWebhook(uuid, profile.name, type);
      toast.success(`Test alert sent for ${label}`);
    } catch (e) {
      console.error("Failed to send test alert:", e);
      toast.error("Failed to send test alert", { description: errorText(e) });
    } finally {
      setTesting((t) => t.filter((x) => x !== type));
    }
  };

  const busy = saving || sync.syncing;
  return (
    <ServerSettingsModal
      open={open}
      onOpenChange={onOpenChange}
      title={`Alert Settings - ${profile.name}`}
      description="Configure Discord webhooks, IFTTT, and Make notifications for this server profile"
      loaded={loaded}
      saving={saving}
      busy={busy}
      onSync={() => void sync.start()}
      onSave={saveChecked}
      beside={sync.confirmation}
    >
      <SettingsCard title="General Settings" description="Enable or disable alert notifications and customize server display name">
        <SwitchField label="Enable alerts for this server" checked={form.enabled} disabled={busy} onCheckedChange={(on) => setForm((f) => ({ ...f, enabled: on }))} />
        <TextField
          id={`alert-prefix-${uuid}`}
          label="Server Display Name (Optional)"
          value={form.server_prefix}
          placeholder={`Leave empty to use profile name: "${profile.name}"`}
          disabled={busy}
          onChange={set("server_prefix")}
        />
        <p className="switch-description">
          Custom name to use in alerts instead of the profile name. This will replace <code>{"{server_name}"}</code> in alert messages.
        </p>
      </SettingsCard>
      <SettingsCard title="Discord Webhook" description="Send notifications to a Discord channel via webhook">
        <TextField
          id={`alert-discord-${uuid}`}
          label="Webhook URL"
          secret="Discord webhook URL"
          value={form.discord_webhook_url}
          placeholder="https://discord.com/api/webhooks/..."
          disabled={busy}
          onChange={set("discord_webhook_url")}
        />
        <p className="switch-description">Create a webhook in your Discord server settings → Integrations → Webhooks</p>
      </SettingsCard>
      <SettingsCard title="IFTTT Integration" description="Send notifications to your phone or other services via IFTTT">
        <TextField
          id={`alert-ifttt-key-${uuid}`}
          label="Webhook Key"
          secret="IFTTT webhook key"
          value={form.ifttt_webhook_key}
          placeholder="Your IFTTT webhook key"
          disabled={busy}
          onChange={set("ifttt_webhook_key")}
        />
        <TextField
          id={`alert-ifttt-event-${uuid}`}
          label="Event Name"
          value={form.ifttt_event_name}
          placeholder="ark_server_alert"
          disabled={busy}
          onChange={set("ifttt_event_name")}
        />
        <p className="switch-description">Enter only the key part from your IFTTT webhook URL, not the full URL</p>
      </SettingsCard>
      <SettingsCard title="Make Integration" description="Send notifications via Make webhooks (free alternative - 1,000 operations/month)">
        <TextField
          id={`alert-make-${uuid}`}
          label="Webhook URL"
          secret="Make webhook URL"
          value={form.make_webhook_url}
          placeholder="https://hook.eu1.make.com/..."
          disabled={busy}
          onChange={set("make_webhook_url")}
        />
        <p className="switch-description">Create a Make scenario with webhook trigger and paste the full webhook URL here</p>
      </SettingsCard>
      <SettingsCard title="Test Alerts" description="Send test notifications to verify your webhook configuration">
        <div className="alert-tests">
          {ALERT_TYPES.map((t) => {
            const running = testing.includes(t.type);
            return (
              <button
                key={t.type}
                className="button button-ghost"
                disabled={!form.enabled || running}
                aria-busy={running}
                onClick={() => void test(t.type, t.label)}
              >
                {running ? "Testing..." : t.label}
              </button>
            );
          })}
        </div>
      </SettingsCard>
    </ServerSettingsModal>
  );
}
