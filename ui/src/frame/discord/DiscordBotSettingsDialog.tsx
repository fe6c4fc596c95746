import { ChevronDown, ChevronRight, Loader2 } from "lucide-react";
import { useId, useRef, useState, type ReactNode } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { OptionSelect } from "../../controls/OptionSelect";
import { SecretField } from "../../controls/SecretField";
import { SwitchField } from "../../controls/Switch";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import {
  DEFAULT_DISCORD_SETTINGS,
  formFrom,
  panelInterval,
  restartLines,
  restartQuestion,
  sendTestErrors,
  type ButtonForm,
  type DiscordForm,
  type PanelMode,
  type TestErrors,
  type TestField,
} from "../../services/discord-settings";
import { useDiscord } from "../../services/DiscordProvider";
import { readRestartImpact } from "../../services/restart-impact";
import { tableEntries } from "../../services/value-sets";
import { askQuestion } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import "../settings/settings-dialogs.css";
import "./discord-bot.css";
import { SettingsCard } from "../../controls/settings-dialog";

const PANEL_MODES: Record<PanelMode, { label: string; description: string }> = {
  channel: { label: "Regular Channel", description: "Post the control panel directly in a text channel" },
  forum_thread: { label: "Forum Thread", description: "Post the control panel inside a forum thread" },
};
const PANEL_MODE_OPTIONS = tableEntries(PANEL_MODES).map(([mode, m]) => [mode, m.label] as const);

type Flag = "sticky_panel" | "show_eos_status" | "show_uptime" | "show_player_count" | "show_server_version";
const PANEL_SWITCHES: readonly [Flag, string, string][] = [
  ["sticky_panel", "Sticky Panel", "Keep the control panel as the newest message in the channel"],
  ["show_eos_status", "Show Epic Online Services Status", "Display EOS status in the control panel embed"],
  ["show_uptime", "Show Server Uptime", "Display how long each server has been running next to the server name"],
  ["show_player_count", "Show Player Count", "Display the number of players on each online server"],
  ["show_server_version", "Show Server Version", "Display the server version for each online server (read from game log)"],
];

const BUTTON_FIELDS: readonly ["allowed_role_ids" | "allowed_user_ids", string, string, string][] = [
  ["allowed_role_ids", "Allowed Role ID(s)", "Comma-separated role IDs that can use this button", "Leave empty to use global admin roles"],
  ["allowed_user_ids", "Allowed User ID(s)", "Comma-separated user IDs that can use this button", "Leave empty for no user-specific access"],
];

function Field({ id, label, help, error, children }: { id: string; label: string; help?: ReactNode; error?: string; children: ReactNode }) {
  return (
    <div className="setup-field">
      <label htmlFor={id} className="switch-label">
        {label}
      </label>
      {children}
      {help && <p className="switch-description">{help}</p>}
      {error && (
        <p className="discord-field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function TextInput({ id, value, placeholder, disabled, onChange }: { id: string; value: string; placeholder?: string; disabled?: boolean; onChange: (v: string) => void }) {
  return <input id={id} className="input" value={value} placeholder={placeholder} disabled={disabled} autoComplete="off" spellCheck={false} onChange={(e) => onChange(e.target.value)} />;
}

export function DiscordBotSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const discord = useDiscord();
  const { loadSettings, saveSettings, sendTestEmbed, getButtonPermissions, updateButtonPermissions, restartApplication } = discord;
  const [form, setForm] = useState<DiscordForm>(() => formFrom(DEFAULT_DISCORD_SETTINGS));
  const [intervalText, setIntervalText] = useState("30");
  const [buttons, setButtons] = useState<ButtonForm[]>([]);
  const [errors, setErrors] = useState<TestErrors>({});
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [securityOpen, setSecurityOpen] = useState(false);
  const loadedToken = useRef("");
  // The bot's state as last stored: read at each save, so a Send Test before it counts.
  const stored = useRef(discord.settings);
  stored.current = discord.settings;
  const id = useId();

  // Both reads say their own failures and answer the defaults.
  const loading = useLoadWhileOpen(
    open,
    "Discord settings",
    async ({ live }) => {
      setErrors({});
      const settings = await loadSettings();
      const permissions = await getButtonPermissions();
      if (!live()) return;
      const loaded = formFrom(settings);
      loadedToken.current = loaded.bot_token;
      setForm(loaded);
      setIntervalText(String(loaded.panel_update_interval_secs));
      setButtons(permissions);
    },
    () => undefined,
    [loadSettings, getButtonPermissions],
  );

  const set = (patch: Partial<DiscordForm>) => setForm((f) => ({ ...f, ...patch }));
  const setField = (field: TestField, value: string) => {
    set({ [field]: value });
    setErrors((e) => ({ ...e, [field]: undefined }));
  };
  const setButton = (buttonId: string, patch: Partial<ButtonForm>) => setButtons((list) => list.map((b) => (b.button_id === buttonId ? { ...b, ...patch } : b)));
  const commitInterval = () => {
    const secs = panelInterval(intervalText);
    setIntervalText(String(secs));
    set({ panel_update_interval_secs: secs });
    return secs;
  };

  // Stores the form and the buttons, then asks for the restart the bot's lifecycle needs; false
  // when a step failed (its toast has been shown).
  const save = async (): Promise<boolean> => {
    const next = { ...form, panel_update_interval_secs: commitInterval() };
    const lines = restartLines(stored.current.enabled, next.enabled, loadedToken.current, next.bot_token);
    try {
      await saveSettings(next);
      if (buttons.length > 0) await updateButtonPermissions(buttons);
    } catch {
      return false;
    }
    loadedToken.current = next.bot_token;
    if (lines.length > 0) {
      const ending = await readRestartImpact();
      const restart = await askQuestion({
        title: "Restart Required",
        kind: "warning",
        message: restartQuestion(lines, ending),
        okLabel: "Restart Server Manager",
        cancelLabel: "Restart Later",
      }).catch((e) => {
        console.error("Failed to ask about the restart:", e);
        return false;
      });
      if (restart) await restartApplication();
    }
    return true;
  };

  const onSave = async () => {
    setSaving(true);
    try {
      await save();
    } finally {
      setSaving(false);
    }
  };

  const onSendTest = async () => {
    const found = sendTestErrors(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setTesting(true);
    try {
      if (await save()) await sendTestEmbed();
    } finally {
      setTesting(false);
    }
  };

  const busy = saving || testing;
  const disabled = busy || loading;
  const forum = form.panel_mode === "forum_thread";

  return (
    <Modal
      open={open}
      onOpenChange={(o) => !busy && onOpenChange(o)}
      title="Discord Bot Settings"
      description="Configure the integrated Discord bot for remote server control."
      className="modal-wide discord-bot-dialog"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </button>
          <BusyButton busy={saving} disabled={disabled} label="Save" busyLabel="Saving..." onClick={() => void onSave()} />
        </>
      }
    >
      <div className="settings-cards">
        <SettingsCard title="Bot Lifecycle" description="Discord bot lifecycle follows the Server Manager process">
          <p className="switch-description">
            The Discord bot connection is managed by app startup/shutdown. Changing Enable Discord Bot requires restarting the Server Manager to fully apply the
            change, including properly disconnecting an active bot.
          </p>
          <div>
            <button type="button" className="button" disabled={disabled} aria-busy={testing} onClick={() => void onSendTest()}>
              {testing && <Loader2 size={14} className="spin" />}
              Send Test
            </button>
          </div>
          <p className="switch-description">
            Note: Send Test uses the Bot Token as direct API authentication and Channel ID as the target destination. This one-off request does not require the
            persistent bot connection to be running.
          </p>
        </SettingsCard>

        <SettingsCard title="Configuration" description="Token, channel, and panel update interval">
          <SwitchField
            label="Enable Discord Bot"
            description="Starts on app launch when enabled. Changes to this setting require an app restart."
            checked={form.enabled}
            disabled={disabled}
            onCheckedChange={(enabled) => set({ enabled })}
          />
          <Field id={`${id}-token`} label="Bot Token" help="Used to authenticate Discord API requests (including Send Test)." error={errors.bot_token}>
            <SecretField
              id={`${id}-token`}
              value={form.bot_token}
              placeholder="Paste your bot token"
              showLabel="Show"
              hideLabel="Hide"
              disabled={disabled}
              onChange={(v) => setField("bot_token", v)}
            />
          </Field>
          <div className="setup-field">
            <span className="switch-label">Panel Location</span>
            <OptionSelect
              label="Panel Location"
              options={PANEL_MODE_OPTIONS}
              value={form.panel_mode}
              placeholder="Select panel location"
              disabled={disabled}
              onChange={(mode) => {
                set({ panel_mode: mode === "forum_thread" ? "forum_thread" : "channel" });
                setErrors((e) => ({ ...e, forum_thread_id: undefined }));
              }}
            />
            <p className="switch-description">{PANEL_MODES[form.panel_mode].description}</p>
          </div>
          <Field id={`${id}-interval`} label="Panel Update Interval (seconds)">
            <input
              id={`${id}-interval`}
              className="input"
              type="number"
              min={5}
              step={5}
              value={intervalText}
              disabled={disabled}
              onChange={(e) => setIntervalText(e.target.value)}
              onBlur={commitInterval}
            />
          </Field>
          <Field
            id={`${id}-channel`}
            label="Channel ID"
            help={
              <>
                {forum ? "The forum channel containing the thread" : "The text channel where the panel will be posted"}
                <br />
                Also used as the destination for Send Test.
              </>
            }
            error={errors.channel_id}
          >
            <TextInput id={`${id}-channel`} value={form.channel_id} placeholder="123456789012345678" disabled={disabled} onChange={(v) => setField("channel_id", v)} />
          </Field>
          {forum && (
            <Field id={`${id}-thread`} label="Forum Thread ID" help="The ID of the forum thread where the panel will be posted" error={errors.forum_thread_id}>
              <TextInput id={`${id}-thread`} value={form.forum_thread_id} placeholder="123456789012345678" disabled={disabled} onChange={(v) => setField("forum_thread_id", v)} />
            </Field>
          )}
          <Field id={`${id}-roles`} label="Admin Role ID(s) (comma-separated)">
            <TextInput
              id={`${id}-roles`}
              value={form.allowed_role_id}
              placeholder="e.g. 111111111111111111, 222222222222222222"
              disabled={disabled}
              onChange={(allowed_role_id) => set({ allowed_role_id })}
            />
          </Field>
          <Field id={`${id}-nickname`} label="Panel Nickname" help="Optional name to identify this panel (useful for multiple machines)">
            <TextInput
              id={`${id}-nickname`}
              value={form.panel_nickname}
              placeholder="e.g. Main Server, EU Cluster"
              disabled={disabled}
              onChange={(panel_nickname) => set({ panel_nickname })}
            />
          </Field>
          {PANEL_SWITCHES.map(([key, label, description]) => (
            <SwitchField key={key} label={label} description={description} checked={form[key]} disabled={disabled} onCheckedChange={(on) => set({ [key]: on })} />
          ))}
        </SettingsCard>

        <section className="settings-section settings-card" aria-label="Button Security">
          <h3 className="settings-section-title">
            <button type="button" className="discord-fold" aria-expanded={securityOpen} aria-controls={`${id}-security`} onClick={() => setSecurityOpen((o) => !o)}>
              {securityOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              Button Security
            </button>
          </h3>
          <p className="switch-description">Configure which buttons are enabled and who can use them</p>
          {securityOpen && (
            <div id={`${id}-security`}>
              <p className="switch-description">
                Configure access controls for bulk operation buttons. Leave role/user IDs empty to use the global Admin Role ID(s) setting above. When specific role
                or user IDs are set, only those users can use the button.
              </p>
              {buttons.map((b) => (
                <div className="discord-button" key={b.button_id} data-testid={`button-${b.button_id}`}>
                  <SwitchField label={b.label} description={`Button ID: ${b.button_id}`} checked={b.enabled} disabled={disabled} onCheckedChange={(enabled) => setButton(b.button_id, { enabled })} />
                  {b.enabled &&
                    BUTTON_FIELDS.map(([key, label, help, placeholder]) => (
                      <Field key={key} id={`${id}-${b.button_id}-${key}`} label={label} help={help}>
                        <TextInput
                          id={`${id}-${b.button_id}-${key}`}
                          value={b[key]}
                          placeholder={placeholder}
                          disabled={disabled}
                          onChange={(v) => setButton(b.button_id, { [key]: v })}
                        />
                      </Field>
                    ))}
                </div>
              ))}
            </div>
          )}
        </section>
      </div>
    </Modal>
  );
}
