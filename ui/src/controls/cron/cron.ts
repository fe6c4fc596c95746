import { Cron } from "croner";
import cronstrue from "cronstrue";

// The five-field crontab form the pages edit. The back end schedules every such expression with
// its own engine; the page computes the runs it shows with a library, so it accepts only what that
// engine accepts ("*" or "?", values, "a-b", "*/n", "a/n", "a-b/n", lists, English month and day
// names) and leaves out readings that a clock change skips, as the engine does.

export interface CronTexts {
  // More or fewer than five fields.
  fieldCount: string;
  // A weekday field naming 7 (the engine reads it as Sunday; the editor asks for 0).
  weekdaySeven: string;
  // The parser refused the expression without a message of its own.
  fallback: string;
}

export const DEFAULT_CRON_TEXTS: CronTexts = {
  fieldCount: "Invalid format: Expected 5 fields (minute hour day month weekday)",
  weekdaySeven: "Weekday must be 0-6 (Sunday=0, Saturday=6). Use 0 instead of 7 for Sunday.",
  fallback: "Invalid cron expression",
};

export type CronCheck = { valid: true; description: string } | { valid: false; error: string };

interface FieldSpec {
  name: string;
  min: number;
  max: number;
  names?: readonly string[];
  base?: number;
}

const MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"];
const DAYS = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"];

const FIELDS: readonly FieldSpec[] = [
  { name: "Minutes", min: 0, max: 59 },
  { name: "Hours", min: 0, max: 23 },
  { name: "Days of Month", min: 1, max: 31 },
  { name: "Months", min: 1, max: 12, names: MONTHS, base: 1 },
  { name: "Days of Week", min: 0, max: 7, names: DAYS, base: 0 },
];

export function splitFields(expression: string): string[] {
  const t = expression.trim();
  return t === "" ? [] : t.split(/\s+/);
}

function nameValue(spec: FieldSpec, word: string): number | null {
  const w = word.toLowerCase();
  const i = spec.names!.findIndex((n) => n === w || (w.length === 3 && n.startsWith(w)));
  return i < 0 ? null : i + spec.base!;
}

// One value of a field, or the reason it is refused (worded as the back end words it).
function readValue(spec: FieldSpec, token: string): number | string {
  if (/^\d+$/.test(token)) {
    const v = Number(token.length > 7 ? "9999999" : token);
    if (v > spec.max) return `${spec.name}: value '${token}' is above ${spec.max}`;
    if (v < spec.min) return `${spec.name}: value '${token}' is below ${spec.min}`;
    return v;
  }
  if (/^[A-Za-z]+$/.test(token)) {
    if (!spec.names) return `${spec.name}: names are not allowed ('${token}')`;
    return nameValue(spec, token) ?? `${spec.name}: '${token}' is not a valid name`;
  }
  return `${spec.name}: '${token}' is not a valid field`;
}

// Null when the field is one the engine reads, else why not.
function fieldError(spec: FieldSpec, text: string): string | null {
  for (const item of text.split(",")) {
    const parts = item.split("/");
    if (item === "" || parts.length > 2 || parts[0] === "") return `${spec.name}: '${item === "" ? text : item}' is not a valid field`;
    if (parts.length === 2) {
      if (!/^\d+$/.test(parts[1])) return `${spec.name}: '${item}' is not a valid field`;
      if (Number(parts[1]) === 0) return `${spec.name}: step of zero in '${item}'`;
    }
    const base = parts[0];
    if (base === "*" || base === "?") continue;
    const ends = base.split("-");
    if (ends.length > 2) return `${spec.name}: '${item}' is not a valid field`;
    const a = readValue(spec, ends[0]);
    if (typeof a === "string") return a;
    if (ends.length === 2) {
      const b = readValue(spec, ends[1]);
      if (typeof b === "string") return b;
      if (a > b) return `${spec.name}: range '${base}' starts after it ends`;
    }
  }
  return null;
}

// The expression as the library reads it alike: names as numbers, "?" as "*".
function libraryPattern(fields: readonly string[]): string {
  return fields
    .map((f, i) =>
      f
        .split(",")
        .map((item) => {
          const [base, step] = item.split("/");
          const b =
            base === "?"
              ? "*"
              : base
                  .split("-")
                  .map((end) => (/^[A-Za-z]+$/.test(end) && FIELDS[i].names ? String(nameValue(FIELDS[i], end)) : end))
                  .join("-");
          if (step === undefined) return b;
          // "a/n" runs from a to the field's end; the library wants that range written out.
          return /^[^*-]+$/.test(b) ? `${b}-${FIELDS[i].max}/${step}` : `${b}/${step}`;
        })
        .join(","),
    )
    .join(" ");
}

// As in crontab, a day matches either restricted day field when both are restricted, else both.
function libraryOptions(fields: readonly string[], timezone?: string) {
  const restricted = (f: string) => !f.startsWith("*") && f !== "?";
  return { paused: true, timezone, domAndDow: !(restricted(fields[2]) && restricted(fields[4])) };
}

function describe(fields: readonly string[]): string {
  try {
    return cronstrue.toString(libraryPattern(fields), { use24HourTimeFormat: false, verbose: false });
  } catch {
    return fields.join(" ");
  }
}

// Whether a weekday field names the value 7, alone, in a list or at either end of a range; a step
// of 7 ("*/7") is no weekday and passes.
function namesWeekdaySeven(field: string): boolean {
  return field.split(",").some((item) => item.split("/")[0].split("-").some((end) => /^\d+$/.test(end) && Number(end) === 7));
}

// Checks an expression as the editor does: five fields, no weekday 7, every field one the back
// end's engine reads; a valid one comes with its description in 12-hour English.
export function validateCron(expression: string, texts: CronTexts = DEFAULT_CRON_TEXTS): CronCheck {
  const fields = splitFields(expression);
  if (fields.length !== 5) return { valid: false, error: texts.fieldCount };
  if (namesWeekdaySeven(fields[4])) return { valid: false, error: texts.weekdaySeven };
  for (let i = 0; i < 5; i++) {
    const error = fieldError(FIELDS[i], fields[i]);
    if (error) return { valid: false, error };
  }
  try {
    new Cron(libraryPattern(fields), libraryOptions(fields));
  } catch (e) {
    return { valid: false, error: e instanceof Error && e.message ? e.message : texts.fallback };
  }
  return { valid: true, description: describe(fields) };
}

// The next `count` local readings strictly after `from` that the back end will run: a reading a
// clock change skips is left out (the library would move it to the first minute after the change),
// a repeated one counts once. Empty for an expression validateCron refuses. The readings are the
// page's local time unless an IANA zone is named.
export function nextRuns(expression: string, count: number, from: Date = new Date(), zone?: string): Date[] {
  if (!validateCron(expression).valid) return [];
  const fields = splitFields(expression);
  const job = new Cron(libraryPattern(fields), libraryOptions(fields, zone));
  const out: Date[] = [];
  let cursor = from;
  // A skipped reading costs at most one extra run per clock change; the bound only stops a loop.
  for (let guard = 0; out.length < count && guard < count * 4; guard++) {
    const next = job.nextRun(cursor);
    if (!next) break;
    if (job.match(next)) out.push(next);
    cursor = next;
  }
  return out;
}

const pad = (n: number) => String(n).padStart(2, "0");

// "Sun, Mar 8, 2026 at 3:00 AM": the form of the run list.
export function formatRun(date: Date): string {
  const weekday = date.toLocaleDateString("en-US", { weekday: "short" });
  const month = date.toLocaleDateString("en-US", { month: "short" });
  const h = date.getHours();
  return `${weekday}, ${month} ${date.getDate()}, ${date.getFullYear()} at ${h % 12 === 0 ? 12 : h % 12}:${pad(date.getMinutes())} ${h < 12 ? "AM" : "PM"}`;
}

// The expression with field `index` replaced; an empty field becomes "*".
export function withField(expression: string, index: number, value: string): string {
  const fields = splitFields(expression);
  while (fields.length < 5) fields.push("*");
  fields[index] = value.trim() === "" ? "*" : value.trim();
  return fields.join(" ");
}
