import type { AlertMessage, AlertSettings, CreateAlertMessageRequest, UpdateAlertMessageRequest } from "../shell/contract";

export type { AlertMessage };

import { call, errorText, type ArgsOf } from "../shell";
import type * as C from "../shell/contract";

// The alert vocabulary shared by the alert dialogs, and the calls that read and write a profile's
// alert settings, the alert messages and the Discord appearance of alerts.

export type AlertType =
  | "server_starting"
  | "server_online"
  | "server_stopping"
  | "server_offline"
  | "server_updating"
  | "server_checking_updates"
  | "shutdown_cancelled";

export interface AlertTypeInfo {
  type: AlertType;
  label: string;
  color: string;
  description: string;
}

// In the order the dialogs list them.
export const ALERT_TYPES: readonly AlertTypeInfo[] = [
  { type: "server_starting", label: "Server Starting", color: "#FFAA00", description: "Sent when the server begins starting up" },
  { type: "server_online", label: "Server Online", color: "#00FF00", description: "Sent when the server is fully online and ready" },
  {
    type: "server_stopping",
    label: "Server Stopping",
    color: "#FFAA00",
    description: "Sent when the server begins shutting down (including graceful shutdown)",
  },
  { type: "server_offline", label: "Server Offline", color: "#FF0000", description: "Sent when the server has completely stopped" },
  { type: "server_updating", label: "Server Updating", color: "#0099FF", description: "Sent when the server is updating (game/mods)" },
  {
    type: "server_checking_updates",
    label: "Checking for Updates",
    color: "#0099FF",
    description: "Sent when the server is checking for updates before starting",
  },
  { type: "shutdown_cancelled", label: "Shutdown Cancelled", color: "#0099FF", description: "Sent when a graceful shutdown is cancelled" },
];

export type AlertText = UpdateAlertMessageRequest;

// What the dialogs offer as each type's default text.
export const DEFAULT_ALERT_MESSAGES: Readonly<Record<AlertType, AlertText>> = {
  server_starting: { title: "🚀 Server Starting", message: "Your ARK server '{server_name}' is starting up..." },
  server_online: { title: "✅ Server Online", message: "Your ARK server '{server_name}' is now online and ready for players!" },
  server_stopping: { title: "⏹️ Server Stopping", message: "Your ARK server '{server_name}' is shutting down...\n\n{reason}" },
  server_offline: { title: "❌ Server Offline", message: "Your ARK server '{server_name}' is now offline." },
  server_updating: { title: "🔄 Server Updating", message: "Your ARK server '{server_name}' is updating. {game_update} {mod_update}" },
  server_checking_updates: {
    title: "🔍 Checking for Updates",
    message: "Your ARK server '{server_name}' is checking for available updates {update_context}...",
  },
  shutdown_cancelled: {
    title: "🔄 Shutdown Cancelled",
    message: "The shutdown of ARK server '{server_name}' has been cancelled and the server remains online.\n\n{reason}",
  },
};

// The texts written for a type that has no message yet; three of them are shorter than the
// defaults the dialogs offer.
export const CREATED_ALERT_MESSAGES: Readonly<Record<AlertType, AlertText>> = {
  ...DEFAULT_ALERT_MESSAGES,
  server_updating: { title: "🔄 Server Updating", message: "Your ARK server '{server_name}' is updating (game/mods)..." },
  server_checking_updates: {
    title: "🔍 Checking for Updates",
    message: "Your ARK server '{server_name}' is checking for available updates before starting...",
  },
  shutdown_cancelled: {
    title: "🔄 Shutdown Cancelled",
    message: "The shutdown of your ARK server '{server_name}' has been cancelled.\n\n{reason}",
  },
};

export const PLACEHOLDER_DESCRIPTIONS: Readonly<Record<string, string>> = {
  "{server_name}": "Server display name (uses prefix if set, otherwise profile name)",
  "{timestamp}": "Current date and time",
  "{game_update}": "Shows customizable game update text (configurable in Discord Appearance settings)",
  "{mod_update}": "Shows customizable mod update text (configurable in Discord Appearance settings)",
  "{reason}": "Replaced with the shutdown/cancel reason text, or empty if no reason provided",
  "{update_context}": 'Auto-replaced with "before starting" or "after shutdown" depending on the trigger',
};

// What a plain-text Discord template may name.
export const DISCORD_TEMPLATE_PLACEHOLDERS: readonly string[] = ["{title}", "{message}"];

// The stored appearance; the defaults below stand for a store that has none yet (no id, no stamps).
export type DiscordAppearanceValues = Omit<C.DiscordAppearanceSettings, "id" | "created_at" | "updated_at"> &
  Partial<Pick<C.DiscordAppearanceSettings, "id" | "created_at" | "updated_at">>;

export const DEFAULT_DISCORD_APPEARANCE = {
  custom_appearance_enabled: false,
  format_mode: "embed",
  embed_color: "",
  embed_author_name: "",
  embed_author_url: "",
  embed_author_icon_url: "",
  embed_thumbnail_url: "",
  embed_image_url: "",
  embed_footer_text: "Kestrav's ARK: Reridore Ascended Server Manager",
  embed_footer_icon_url: "",
  embed_include_timestamp: true,
  embed_fields: "",
  plain_text_template: "{title}\n{message}",
  webhook_username: "",
  webhook_avatar_url: "",
  placeholder_game_update_active: "Game update in progress.",
  placeholder_game_update_none: "No game update.",
  placeholder_mod_update_active: "Mods may also be updating.",
  placeholder_mod_update_none: "No mod updates.",
  placeholder_mod_update_list_prefix: "Mods updating:",
  placeholder_reason_label: "Reason: ",
  embed_settings: null,
  plain_text_settings: null,
  placeholder_update_context_startup: null,
  placeholder_update_context_shutdown: null,
} satisfies DiscordAppearanceValues;

export type { AlertSettings };

export type { CreateAlertMessageRequest };

const NO_WEBHOOKS = {
  discord_webhook_url: null,
  ifttt_webhook_key: null,
  ifttt_event_name: null,
  make_webhook_url: null,
  server_prefix: null,
} as const;

async function getAlertSettingsByProfile(profileUuid: string): Promise<AlertSettings | null> {
  return (await call("get_alert_settings_by_profile", { profileUuid })) ?? null;
}

async function getAlertMessagesByProfile(profileUuid: string): Promise<AlertMessage[]> {
  const rows = await call("get_alert_messages_by_profile", { profileUuid });
  return Array.isArray(rows) ? rows : [];
}

async function createAlertSettings(request: ArgsOf<"create_alert_settings">["request"]): Promise<AlertSettings> {
  return await call("create_alert_settings", { request: { ...NO_WEBHOOKS, ...request } });
}

async function createAlertMessage(request: CreateAlertMessageRequest): Promise<AlertMessage> {
  return await call("create_alert_message", { request });
}

export const AlertService = {
  createAlertSettings,
  getAlertSettingsByProfile,
  updateAlertSettings: async (profileUuid: string, request: ArgsOf<"update_alert_settings">["request"]): Promise<AlertSettings> =>
    await call("update_alert_settings", { profileUuid, request }),
  deleteAlertSettings: async (profileUuid: string): Promise<void> => {
    await call("delete_alert_settings", { profileUuid });
  },
  createAlertMessage,
  getAlertMessagesByProfile,
  updateAlertMessage: async (id: number, request: AlertText): Promise<AlertMessage> =>
    await call("update_alert_message", { id, request }),
  deleteAlertMessage: async (id: number): Promise<void> => {
    await call("delete_alert_message", { id });
  },
  testAlertWebhook: async (profileUuid: string, profileName: string, alertType: string): Promise<unknown> =>
    call("test_alert_webhook", { profileUuid, profileName, alertType }),
  getDiscordAppearanceSettings: async (): Promise<DiscordAppearanceValues> => await call("get_discord_appearance_settings"),
  updateDiscordAppearanceSettings: async (request: DiscordAppearanceValues): Promise<DiscordAppearanceValues> =>
    await call("update_discord_appearance_settings", { request }),
  testDiscordAppearanceWebhook: async (webhookUrl: string, alertType: string): Promise<unknown> =>
    call("test_discord_appearance_webhook", { webhookUrl, alertType }),

  // The profile's settings, created switched off when it has none. Two views opening the same
  // profile at once both find none; the second creation then fails on the profile's unique row and
  // reads the one the first made.
  async getOrCreateAlertSettings(profileUuid: string): Promise<AlertSettings> {
    const existing = await getAlertSettingsByProfile(profileUuid);
    if (existing) return existing;
    try {
      return await createAlertSettings({ profile_uuid: profileUuid, enabled: false });
    } catch (e) {
      if (!errorText(e).includes("UNIQUE constraint failed")) throw e;
      const made = await getAlertSettingsByProfile(profileUuid);
      if (!made) throw e;
      return made;
    }
  },

  // Writes the creation text of every type that has no message yet, in the vocabulary's order,
  // and answers all messages.
  async ensureDefaultMessages(profileUuid: string): Promise<AlertMessage[]> {
    const present = new Set((await getAlertMessagesByProfile(profileUuid)).map((m) => m.alert_type));
    for (const { type } of ALERT_TYPES) {
      if (present.has(type)) continue;
      await createAlertMessage({ alert_type: type, ...CREATED_ALERT_MESSAGES[type] });
    }
    return getAlertMessagesByProfile(profileUuid);
  },
};
