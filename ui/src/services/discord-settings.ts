// The Discord bot dialog's rules: the form built from the stored settings, the interval entry, the
// checks before a test message and the lines of the restart question.

import { restartImpactText } from "./restart-impact";
import type { DiscordButtonPermission, DiscordSettings as StoredDiscordSettings, PanelMode, UpdateButtonPermissionRequestInput, UpdateDiscordSettingsRequest } from "../shell/contract";
import { filled, type Filled } from "./record-forms";

export type { PanelMode };

// The stored row with every field set: a null shown as its empty value.
export type FilledDiscordSettings = Filled<StoredDiscordSettings>;

export const DEFAULT_DISCORD_SETTINGS: FilledDiscordSettings = {
  id: 1,
  enabled: false,
  bot_token: "",
  channel_id: "",
  allowed_role_id: "",
  use_slash_commands: true,
  panel_message_id: "",
  panel_update_interval_secs: 30,
  panel_nickname: "",
  sticky_panel: false,
  show_eos_status: true,
  panel_mode: "channel",
  forum_thread_id: "",
  show_uptime: false,
  show_player_count: true,
  show_server_version: false,
  created_at: "",
  updated_at: "",
};

// What the dialog edits: the fields of the save request, each set.
export type DiscordForm = Filled<UpdateDiscordSettingsRequest>;

// The stored row with what is null taken from the defaults. The back end reads any stored mode but
// the forum thread's as the channel.
export function settingsFrom(stored: StoredDiscordSettings | null): FilledDiscordSettings {
  return filled(stored, DEFAULT_DISCORD_SETTINGS);
}

// The dialog never turns slash commands on.
export function formFrom(s: FilledDiscordSettings): DiscordForm {
  return {
    enabled: s.enabled,
    bot_token: s.bot_token,
    channel_id: s.channel_id,
    allowed_role_id: s.allowed_role_id,
    use_slash_commands: false,
    panel_update_interval_secs: s.panel_update_interval_secs,
    panel_nickname: s.panel_nickname,
    sticky_panel: s.sticky_panel,
    show_eos_status: s.show_eos_status,
    panel_mode: s.panel_mode,
    forum_thread_id: s.forum_thread_id,
    show_uptime: s.show_uptime,
    show_player_count: s.show_player_count,
    show_server_version: s.show_server_version,
  };
}

export const MIN_PANEL_INTERVAL_SECS = 5;
export const DEFAULT_PANEL_INTERVAL_SECS = 30;

// Any entry of the interval field: at least 5, and 30 for what is not a number.
export function panelInterval(entry: string): number {
  const n = entry.trim() === "" ? NaN : Number(entry);
  return Math.max(MIN_PANEL_INTERVAL_SECS, Number.isFinite(n) ? Math.round(n) : DEFAULT_PANEL_INTERVAL_SECS);
}

export type TestField = "bot_token" | "channel_id" | "forum_thread_id";
export type TestErrors = Partial<Record<TestField, string>>;

// What a test message needs before it can be sent.
export function sendTestErrors(form: DiscordForm): TestErrors {
  const errors: TestErrors = {};
  if (!form.bot_token.trim()) errors.bot_token = "Bot token is required";
  if (!form.channel_id.trim()) errors.channel_id = "Channel ID is required";
  if (form.panel_mode === "forum_thread" && !form.forum_thread_id.trim()) errors.forum_thread_id = "Forum thread ID is required when using forum thread mode";
  return errors;
}

export const RESTART_ENABLED = "Discord bot was enabled. Restart is required to start the bot connection.";
export const RESTART_DISABLED = "Discord bot was disabled. Restart is required to fully close the existing bot connection.";
export const RESTART_TOKEN = "Bot token was changed while the bot was connected. Restart is required to apply the new token.";

// Why a save needs the application restarted; none when the bot's lifecycle did not change.
export function restartLines(wasEnabled: boolean, isEnabled: boolean, loadedToken: string, newToken: string): string[] {
  const lines: string[] = [];
  if (!wasEnabled && isEnabled) lines.push(RESTART_ENABLED);
  if (wasEnabled && !isEnabled) lines.push(RESTART_DISABLED);
  if (wasEnabled && loadedToken.trim() !== "" && newToken.trim() !== "" && loadedToken !== newToken) lines.push(RESTART_TOKEN);
  return lines;
}

// `ending`: what the restart would end (restart-impact.ts), said before the question.
export function restartQuestion(lines: readonly string[], ending: readonly string[] = []): string {
  return [
    "Discord bot lifecycle changes require a manager restart:",
    "",
    ...lines.map((l) => `- ${l}`),
    "",
    ...(ending.length > 0 ? [restartImpactText(ending), ""] : []),
    "Would you like to restart the Server Manager now to apply these changes?",
  ].join("\n");
}

// A button's row as the dialog edits it: an unset list of ids is an empty field.
export type ButtonForm = Filled<Pick<DiscordButtonPermission, "button_id" | "label" | "enabled" | "allowed_role_ids" | "allowed_user_ids">>;

export function buttonFormsFrom(rows: readonly DiscordButtonPermission[]): ButtonForm[] {
  return rows.map((p) => ({
    button_id: p.button_id,
    label: p.label || p.button_id,
    enabled: p.enabled,
    allowed_role_ids: p.allowed_role_ids ?? "",
    allowed_user_ids: p.allowed_user_ids ?? "",
  }));
}

const idsOrNull = (ids: string) => (ids.trim() === "" ? null : ids.trim());

// The update of each button: an emptied list is stored as none.
export function buttonUpdates(forms: readonly ButtonForm[]): UpdateButtonPermissionRequestInput[] {
  return forms.map((f): UpdateButtonPermissionRequestInput => ({ button_id: f.button_id, enabled: f.enabled, allowed_role_ids: idsOrNull(f.allowed_role_ids), allowed_user_ids: idsOrNull(f.allowed_user_ids) }));
}
