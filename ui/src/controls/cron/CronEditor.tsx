import { useId, useMemo } from "react";
import { toast } from "sonner";
import { notifySuccess } from "../toast";
import { ExternalLink } from "../ExternalLink";
import { call, errorText } from "../../shell";
import { DEFAULT_CRON_TEXTS, formatRun, nextRuns, splitFields, validateCron, withField, type CronTexts } from "./cron";

export interface CronEditorLabels {
  expression: string;
  paste: string;
  // The five small fields: label and placeholder.
  fields: readonly (readonly [string, string])[];
  invalid: string;
  reference: string;
  examples: string;
  // The reference's lines for the five fields; each editor keeps its own words.
  ranges?: readonly string[];
}

export interface CronEditorMessages extends CronTexts {
  pasted: string;
  pasteInvalid: string;
  pasteFailed: string;
}

export interface CronExample {
  expression: string;
  label: string;
}

export const DEFAULT_CRON_LABELS: CronEditorLabels = {
  expression: "Cron Expression",
  paste: "Paste",
  fields: [
    ["Minute", "0-59"],
    ["Hour", "0-23"],
    ["Day", "1-31"],
    ["Month", "1-12"],
    ["Weekday", "0-6"],
  ],
  invalid: "Invalid Expression",
  reference: "Cron Format Reference",
  examples: "Examples",
  ranges: ["minute 0-59", "hour 0-23", "day 1-31", "month 1-12", "weekday 0-6 (Sun-Sat)"],
};

export const DEFAULT_CRON_MESSAGES: CronEditorMessages = {
  ...DEFAULT_CRON_TEXTS,
  pasted: "Cron expression pasted",
  pasteInvalid: "Invalid cron format. Expected 5 fields (e.g., '0 0 * * *')",
  pasteFailed: "Failed to read clipboard",
};

export const DEFAULT_CRON_EXAMPLES: readonly CronExample[] = [
  { expression: "* * * * *", label: "Every minute" },
  { expression: "*/5 * * * *", label: "Every 5 minutes" },
  { expression: "0 * * * *", label: "Every hour" },
  { expression: "0 */6 * * *", label: "Every 6 hours" },
  { expression: "0 0 * * *", label: "Daily at midnight" },
  { expression: "0 3 * * *", label: "Daily at 3 AM" },
  { expression: "0 9 * * 1-5", label: "Weekdays at 9 AM" },
  { expression: "0 20 * * 0", label: "Sunday at 8 PM" },
];

export const CRON_HELP_URL = "https://crontab.guru/";

export interface CronEditorProps {
  value: string;
  onChange: (expression: string) => void;
  disabled?: boolean;
  runCount: number;
  // "Next 5 scheduled backups:"
  runListTitle: string;
  labels?: CronEditorLabels;
  messages?: CronEditorMessages;
  examples?: readonly CronExample[];
  // The instant the run list starts from (tests pin it).
  now?: () => Date;
  // How a pasted text becomes an expression, for editors that clean what they are given; a
  // refused paste's reason follows `messages.pasteInvalid` in the toast.
  pasteRule?: (text: string) => string;
  // How one run of the list is written.
  runFormat?: (d: Date) => string;
  // Clicking an example takes its expression.
  examplesSettable?: boolean;
}

// Reads the clipboard through the back end; the pasted expression, or null after saying why not.
async function pastedExpression(messages: CronEditorMessages, pasteRule?: (text: string) => string): Promise<string | null> {
  let text: unknown;
  try {
    text = await call("clipboard_manager_custom", { command: "read-text" });
  } catch (e) {
    toast.error(messages.pasteFailed, { description: errorText(e) });
    return null;
  }
  if (pasteRule) {
    const expression = pasteRule(typeof text === "string" ? text : "");
    const check = validateCron(expression, messages);
    if (!check.valid) {
      toast.error(`${messages.pasteInvalid}${check.error}`);
      return null;
    }
    notifySuccess(messages.pasted);
    return expression;
  }
  const trimmed = typeof text === "string" ? text.trim() : "";
  if (splitFields(trimmed).length !== 5) {
    toast.error(messages.pasteInvalid);
    return null;
  }
  notifySuccess(messages.pasted);
  return splitFields(trimmed).join(" ");
}

// The shared five-field cron editor: the expression, one small field per part, its check with the
// description or the reason, the next runs as the back end will make them, and a reference.
export function CronEditor({
  value,
  onChange,
  disabled,
  runCount,
  runListTitle,
  labels = DEFAULT_CRON_LABELS,
  messages = DEFAULT_CRON_MESSAGES,
  examples = DEFAULT_CRON_EXAMPLES,
  now,
  pasteRule,
  runFormat = formatRun,
  examplesSettable,
}: CronEditorProps) {
  const id = useId();
  const check = useMemo(() => validateCron(value, messages), [value, messages]);
  const runs = useMemo(() => (check.valid ? nextRuns(value, runCount, now ? now() : new Date()) : []), [check.valid, value, runCount, now]);
  const fields = splitFields(value);

  const paste = async () => {
    const pasted = await pastedExpression(messages, pasteRule);
    if (pasted !== null) onChange(pasted);
  };

  return (
    <div className="cron-editor" data-testid="cron-editor">
      <div className="setup-field">
        <label htmlFor={id}>{labels.expression}</label>
        <div className="setup-field-row">
          <input id={id} className="input mono" value={value} disabled={disabled} spellCheck={false} onChange={(e) => onChange(e.target.value)} />
          <button type="button" className="button button-ghost" disabled={disabled} onClick={() => void paste()}>
            {labels.paste}
          </button>
        </div>
      </div>
      <div className="cron-fields">
        {labels.fields.map(([label, placeholder], i) => (
          <label key={label} className="cron-field">
            <span className="small muted">{label}</span>
            <input
              className="input mono"
              value={fields[i] ?? ""}
              placeholder={placeholder}
              disabled={disabled}
              spellCheck={false}
              onChange={(e) => onChange(withField(value, i, e.target.value))}
            />
          </label>
        ))}
      </div>
      {check.valid ? (
        <div className="cron-check cron-valid" role="status" data-testid="cron-check">
          {check.description}
        </div>
      ) : (
        <div className="cron-check cron-invalid" role="alert" data-testid="cron-check">
          <p className="note-title">{labels.invalid}</p>
          <p>{check.error}</p>
        </div>
      )}
      {check.valid && (
        <div className="cron-runs">
          <p className="switch-label">{runListTitle}</p>
          <ol data-testid="cron-runs">
            {runs.map((r) => (
              <li key={r.getTime()} className="mono small">
                {runFormat(r)}
              </li>
            ))}
          </ol>
        </div>
      )}
      <details className="cron-reference">
        <summary>{labels.reference}</summary>
        <ul className="small">
          {(labels.ranges ?? DEFAULT_CRON_LABELS.ranges!).map((line) => (
            <li key={line}>{line}</li>
          ))}
          <li>
            <code>*</code> = any value
          </li>
        </ul>
        <p className="small">Special characters:</p>
        <ul className="small">
          <li>
            <code>*/n</code> = every n
          </li>
          <li>
            <code>a-b</code> = range
          </li>
          <li>
            <code>a,b</code> = list
          </li>
        </ul>
      </details>
      <details className="cron-reference">
        <summary>{labels.examples}</summary>
        <ul className="small">
          {examples.map((x) => (
            <li key={x.expression}>
              {examplesSettable ? (
                <button type="button" className="cron-example" disabled={disabled} onClick={() => onChange(x.expression)}>
                  <code>{x.expression}</code> - {x.label}
                </button>
              ) : (
                <>
                  <code>{x.expression}</code> - {x.label}
                </>
              )}
            </li>
          ))}
        </ul>
      </details>
      <p className="small muted">
        Need more help? Use <ExternalLink href={CRON_HELP_URL}>crontab.guru</ExternalLink> to build and validate expressions
      </p>
    </div>
  );
}
