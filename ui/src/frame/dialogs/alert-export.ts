import type { AlertText, DiscordAppearanceValues } from "../../services/AlertService";

// The global messages are stored under this pseudo-profile.
export const GLOBAL_PROFILE = "default";

export const EXPORT_VERSION = "1.0";

// A field of the appearance record: a field renamed on the back end fails the lists below.
export type AppearanceField = keyof DiscordAppearanceValues & string;

export interface PlaceholderLabel {
  field: AppearanceField;
  caption: string;
  fallback: string;
}

export const PLACEHOLDER_LABELS: readonly PlaceholderLabel[] = [
  { field: "placeholder_game_update_active", caption: "Game Update Active", fallback: "Game update in progress." },
  { field: "placeholder_game_update_none", caption: "No Game Update", fallback: "No game update." },
  { field: "placeholder_mod_update_active", caption: "Mods Updating", fallback: "Mods may also be updating." },
  { field: "placeholder_mod_update_none", caption: "No Mod Updates", fallback: "No mod updates." },
  { field: "placeholder_mod_update_list_prefix", caption: "Mods List Prefix", fallback: "Mods updating:" },
  { field: "placeholder_reason_label", caption: "Reason Label", fallback: "Reason: " },
  { field: "placeholder_update_context_startup", caption: "Update Context (Startup)", fallback: "before starting" },
  { field: "placeholder_update_context_shutdown", caption: "Update Context (Shutdown)", fallback: "after shutdown" },
];

// The appearance record as it is sent and exported: always these fields, whole.
export const APPEARANCE_FIELDS: readonly AppearanceField[] = [
  "custom_appearance_enabled",
  "format_mode",
  "embed_settings",
  "plain_text_settings",
  "embed_color",
  "embed_author_name",
  "embed_author_url",
  "embed_author_icon_url",
  "embed_thumbnail_url",
  "embed_image_url",
  "embed_footer_text",
  "embed_footer_icon_url",
  "embed_include_timestamp",
  "embed_fields",
  "plain_text_template",
  "webhook_username",
  "webhook_avatar_url",
  ...PLACEHOLDER_LABELS.map((l) => l.field),
];

// Any field a file or the form sets, the known ones with their types.
export type AppearanceChanges = Partial<DiscordAppearanceValues> & { [field: string]: unknown };

export interface AlertSettingsExportFile {
  version: string;
  exportedAt: string;
  alertMessages: Record<string, AlertText>;
  discordAppearance: Record<string, unknown>;
}

// The types an export file must carry; a file from before "server_checking_updates" existed still
// imports.
export const REQUIRED_EXPORT_TYPES = [
  "server_starting",
  "server_online",
  "server_stopping",
  "server_offline",
  "server_updating",
  "shutdown_cancelled",
] as const;

export function appearanceRecord(record: DiscordAppearanceValues, changes: AppearanceChanges): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...record, ...changes };
  const whole: Record<string, unknown> = {};
  for (const field of APPEARANCE_FIELDS) {
    if (merged[field] !== undefined) whole[field] = merged[field];
  }
  return whole;
}

export function buildExportFile(
  messages: Record<string, AlertText>,
  record: DiscordAppearanceValues | null,
  changes: AppearanceChanges,
  now: Date,
): AlertSettingsExportFile {
  return {
    version: EXPORT_VERSION,
    exportedAt: now.toISOString(),
    alertMessages: messages,
    discordAppearance: record
      ? appearanceRecord(record, changes)
      : { custom_appearance_enabled: false, format_mode: "embed", embed_include_timestamp: true },
  };
}

export function exportFileName(now: Date): string {
  return `alert-settings-${now.toISOString().replace(/[:.]/g, "-").slice(0, 19)}.json`;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export type ExportCheck = { ok: true; file: AlertSettingsExportFile } | { ok: false; error: string };

// The checks an imported file passes before anything of it is used, in the order the operator
// learns of the first failing one.
export function checkExportFile(content: unknown): ExportCheck {
  const fail = (error: string): ExportCheck => ({ ok: false, error });
  if (!isObject(content)) return fail("Invalid file format: the file does not hold a JSON object");
  if (content.version !== EXPORT_VERSION) return fail(`Unsupported export version: ${String(content.version)}`);
  const messages = content.alertMessages;
  if (!isObject(messages)) return fail("Invalid file format: missing or invalid 'alertMessages' section");
  const appearance = content.discordAppearance;
  if (!isObject(appearance)) return fail("Invalid file format: missing or invalid 'discordAppearance' section");
  for (const key of REQUIRED_EXPORT_TYPES) {
    const entry = messages[key];
    if (!isObject(entry)) return fail(`Invalid file format: missing alert type '${key}'`);
    if (typeof entry.title !== "string" || typeof entry.message !== "string") {
      return fail(`Invalid file format: alert type '${key}' must have 'title' and 'message' strings`);
    }
  }
  if (typeof appearance.custom_appearance_enabled !== "boolean") {
    return fail("Invalid file format: 'custom_appearance_enabled' must be a boolean");
  }
  if (appearance.format_mode !== "embed" && appearance.format_mode !== "plain_text") {
    return fail("Invalid file format: 'format_mode' must be 'embed' or 'plain_text'");
  }
  if (typeof appearance.embed_include_timestamp !== "boolean") {
    return fail("Invalid file format: 'embed_include_timestamp' must be a boolean");
  }
  // Only well-formed texts of the other types are taken.
  const alertMessages: Record<string, AlertText> = {};
  for (const [key, entry] of Object.entries(messages)) {
    if (isObject(entry) && typeof entry.title === "string" && typeof entry.message === "string") {
      alertMessages[key] = { title: entry.title, message: entry.message };
    }
  }
  return {
    ok: true,
    file: { version: EXPORT_VERSION, exportedAt: String(content.exportedAt ?? ""), alertMessages, discordAppearance: appearance },
  };
}

// The appearance fields an imported file sets, as pending changes.
export function importedChanges(appearance: Record<string, unknown>): AppearanceChanges {
  const changes: AppearanceChanges = {};
  for (const field of APPEARANCE_FIELDS) {
    // An imported value is not yet of its field's type: it is held under the changes' free key.
    const key: string = field;
    if (appearance[field] !== undefined) changes[key] = appearance[field];
  }
  return changes;
}

// The "server_updating" card's three examples of the edited message.
export function updatingExamples(message: string): { label: string; text: string }[] {
  const named = message.replace("{server_name}", "My Server");
  const game = "Game update in progress. ";
  const mods = "Mods updating: Mod1, Mod2. ";
  return [
    { label: "Game Update:", text: named.replace("{game_update}", game).replace("{mod_update}", "") },
    { label: "Mod Update:", text: named.replace("{game_update}", "").replace("{mod_update}", mods) },
    { label: "Both:", text: named.replace("{game_update}", game).replace("{mod_update}", mods) },
  ];
}

// Per-type settings kept as JSON text in the appearance record (embed_settings, plain_text_settings).
export type TypeSettings = Record<string, Record<string, unknown>>;

export function parseTypeSettings(text: unknown): TypeSettings {
  if (typeof text !== "string" || text.trim() === "") return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isObject(parsed) ? (parsed as TypeSettings) : {};
  } catch {
    return {};
  }
}

const isNothing = (v: unknown) => v === undefined || v === null || v === "";

// Merges one type's change: a value set to nothing is removed, an emptied type record goes, and
// an object left empty is stored as absent (null), never as "{}".
export function mergeTypeSettings(text: unknown, type: string, change: Record<string, unknown>): string | null {
  const all = parseTypeSettings(text);
  const record: Record<string, unknown> = { ...(all[type] ?? {}), ...change };
  for (const key of Object.keys(record)) if (isNothing(record[key])) delete record[key];
  if (Object.keys(record).length === 0) delete all[type];
  else all[type] = record;
  return Object.keys(all).length === 0 ? null : JSON.stringify(all);
}
