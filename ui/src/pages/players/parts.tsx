import { Check, Copy } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { formatDateTime, fromUnixSeconds } from "../../controls/formats";
import { formatRelativeTime } from "../../controls/relative-time";

// A check mark in place of the copy icon for 2 s after a copy.
function useCopied(): [boolean, () => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return [
    copied,
    () => {
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 2000);
    },
  ];
}

export function CopyButton({
  text,
  ariaLabel,
  success,
  failure,
}: {
  text: string;
  ariaLabel: string;
  success: string;
  failure: string;
}) {
  const [copied, markCopied] = useCopied();
  return (
    <button
      type="button"
      className="icon-button icon-button-small"
      aria-label={ariaLabel}
      title={ariaLabel}
      onClick={() =>
        copyText(text)
          .then(() => {
            toast.success(success);
            markCopied();
          })
          .catch((e) => {
            console.error(`${failure}:`, e);
            toast.error(failure);
          })
      }
    >
      {copied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}
    </button>
  );
}

// A value of the details dialog with its copy button: "<label> copied to clipboard".
export function FieldCopy({ text, label }: { text: string; label?: string }) {
  const name = label ?? "Value";
  return <CopyButton text={text} ariaLabel={`Copy ${name}`} success={`${name} copied to clipboard`} failure="Failed to copy" />;
}

export function RelativeTime({ unixSeconds }: { unixSeconds: number }) {
  return <span title={formatDateTime(fromUnixSeconds(unixSeconds))}>{formatRelativeTime(unixSeconds)}</span>;
}

// Text cut with an ellipsis, whole in its tooltip.
export function Cut({ text, className }: { text: string; className?: string }) {
  return (
    <span className={`cut ${className ?? ""}`} title={text}>
      {text}
    </span>
  );
}

// The busy flag of a dialog's action, cleared however the action ends. A dialog whose action was
// refused stays open: the store or the action itself has shown why.
export function useBusy(): [boolean, (run: () => Promise<void>) => Promise<void>] {
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch {
      // shown by whoever refused
    } finally {
      setBusy(false);
    }
  }, []);
  return [busy, run];
}

// A labelled group of radio buttons.
export function RadioRow<V extends string>({ label, name, value, options, onChange }: { label: string; name: string; value: V; options: readonly (readonly [V, string])[]; onChange: (v: V) => void }) {
  return (
    <div role="radiogroup" aria-label={label} className="radio-row">
      <span className="field-label">{label}</span>
      {options.map(([v, caption]) => (
        <label key={v}>
          <input type="radio" name={name} checked={value === v} onChange={() => onChange(v)} /> {caption}
        </label>
      ))}
    </div>
  );
}

// True until the first load that was seen running has ended: later reloads keep the table in
// place rather than flashing the skeleton over an empty list.
export function useFirstLoad(loading: boolean): boolean {
  const [done, setDone] = useState(false);
  const seen = useRef(false);
  useEffect(() => {
    if (loading) seen.current = true;
    else if (seen.current) setDone(true);
  }, [loading]);
  return loading && !done;
}
