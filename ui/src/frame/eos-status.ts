import type { EosStatusRecord, EosComponent } from "../shell/records";

export type { EosStatusRecord, EosComponent };

export type EosKey =
  | "operational"
  | "degraded_performance"
  | "partial_outage"
  | "major_outage"
  | "under_maintenance"
  | "unknown";

export const EOS_STATUS: Record<EosKey, { label: string; colour: "green" | "yellow" | "orange" | "red" | "grey" | "grey-pale" }> = {
  operational: { label: "Operational", colour: "green" },
  degraded_performance: { label: "Degraded Performance", colour: "yellow" },
  partial_outage: { label: "Partial Outage", colour: "orange" },
  major_outage: { label: "Major Outage", colour: "red" },
  under_maintenance: { label: "Under Maintenance", colour: "grey" },
  unknown: { label: "Unknown", colour: "grey-pale" },
};


function isKey(k: string): k is EosKey {
  return Object.prototype.hasOwnProperty.call(EOS_STATUS, k);
}

// Texts are matched by lower case with blanks as underscores; an enumeration may also arrive as
// an object with exactly one key.
export function normaliseEosStatus(status: unknown): EosKey {
  if (typeof status === "string") {
    const k = status.trim().toLowerCase().replace(/\s+/g, "_");
    return isKey(k) ? k : "unknown";
  }
  if (status && typeof status === "object" && !Array.isArray(status)) {
    const keys = Object.keys(status);
    if (keys.length === 1) return normaliseEosStatus(keys[0]);
  }
  return "unknown";
}

function toDate(v: string | number): Date {
  return typeof v === "number" ? new Date(v < 1e12 ? v * 1000 : v) : new Date(v);
}

export function eosHint(record: EosStatusRecord, formatDateTime: (d: Date) => string): string {
  const key = normaliseEosStatus(record.status);
  const lines = [`Epic Online Services: ${EOS_STATUS[key].label}`];
  if (record.last_checked !== undefined && record.last_checked !== null && record.last_checked !== "")
    lines.push(`Last Checked: ${formatDateTime(toDate(record.last_checked))}`);
  if (record.fetch_error) lines.push(`Error: ${record.fetch_error}`);
  if (key !== "operational") {
    const affected = record.affected_components ?? [];
    if (affected.length > 0) {
      lines.push("Affected Services:");
      for (const c of affected) lines.push(`  - ${c.name}: ${EOS_STATUS[normaliseEosStatus(c.status)].label}`);
    }
    lines.push("Click to view status page");
  }
  return lines.join("\n");
}
