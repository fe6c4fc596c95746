import type { AlertRequest } from "../../../controls/sync-to-servers";
import type { AlertSettings, UpdateAlertSettingsRequest } from "../../../shell/contract";
import { filled, type Filled } from "../../../services/record-forms";

// The request's fields, each a text the dialog edits (none stored is an empty one).
export type AlertForm = Filled<UpdateAlertSettingsRequest>;

const TEXTS = ["discord_webhook_url", "ifttt_webhook_key", "ifttt_event_name", "make_webhook_url", "server_prefix"] as const;

export const EMPTY_ALERT_FORM: AlertForm = {
  enabled: false,
  discord_webhook_url: "",
  ifttt_webhook_key: "",
  ifttt_event_name: "",
  make_webhook_url: "",
  server_prefix: "",
};

export function alertFormFrom(record: AlertSettings | null): AlertForm {
  return filled<UpdateAlertSettingsRequest>(record, EMPTY_ALERT_FORM);
}

// Each text trimmed, and left out when nothing remains of it.
export function alertRequest(form: AlertForm): AlertRequest {
  const request: AlertRequest = { enabled: form.enabled };
  for (const k of TEXTS) {
    const t = form[k].trim();
    if (t) request[k] = t;
  }
  return request;
}

// Why a test cannot be sent, or null when it can.
export function testRefusal(form: AlertForm): string | null {
  if (!form.enabled) return "Please enable alerts first";
  if (!form.discord_webhook_url.trim() && !form.ifttt_webhook_key.trim() && !form.make_webhook_url.trim()) return "Please configure at least one webhook";
  return null;
}

// The addresses the back end posts to, by the name a refusal gives them.
const WEBHOOK_ADDRESSES = [
  ["discord_webhook_url", "Discord webhook URL"],
  ["make_webhook_url", "Make webhook URL"],
] as const;

// Why the form cannot be saved, or null when it can: the back end posts to the webhooks only over
// HTTP or HTTPS, so an address of another kind would be stored only to fail every alert later.
export function saveRefusal(form: AlertForm): string | null {
  for (const [key, name] of WEBHOOK_ADDRESSES) {
    const address = form[key].trim();
    if (address && !/^https?:\/\//i.test(address)) return `${name} must be a valid HTTP/HTTPS URL`;
  }
  return null;
}
