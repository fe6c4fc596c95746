import { useCallback, useId, useRef, useState, type ReactNode } from "react";
import { useCloseOnOutside } from "./close-on-outside";

export interface DayRange {
  first: Date | null;
  last: Date | null;
}

// "01/05 - 01/09", or "01/05/26" for a first day alone.
export function historyRangeLabel(r: DayRange): string {
  const two = (n: number) => String(n).padStart(2, "0");
  const md = (d: Date) => `${two(d.getMonth() + 1)}/${two(d.getDate())}`;
  if (!r.first) return "Date Range";
  if (!r.last) return `${md(r.first)}/${two(r.first.getFullYear() % 100)}`;
  return `${md(r.first)} - ${md(r.last)}`;
}

// "2026-01-05" of the field as that local day, and back.
function dayOf(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}
function fieldOf(d: Date | null): string {
  if (!d) return "";
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// A button naming the chosen days that opens the first and last day to pick; a last day before the
// first is taken as the first, so the range is never reversed.
export function DateRangePicker({ value, onChange, label, icon }: { value: DayRange; onChange: (r: DayRange) => void; label: string; icon?: ReactNode }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const id = useId();
  const close = useCallback(() => setOpen(false), []);
  useCloseOnOutside(open, box, close);
  const set = (first: Date | null, last: Date | null) => {
    if (first && last && last < first) [first, last] = [last, first];
    onChange({ first: first ?? last, last: first ? last : null });
  };
  return (
    <div className="rcon-range" ref={box} onKeyDown={(e) => e.key === "Escape" && setOpen(false)}>
      <button type="button" className="button button-ghost button-small" aria-expanded={open} aria-controls={open ? id : undefined} onClick={() => setOpen((v) => !v)}>
        {icon}
        {label}
      </button>
      {open && (
        <div className="rcon-range-pop" id={id} role="group" aria-label="Date range">
          <label>
            From
            <input className="input" type="date" value={fieldOf(value.first)} onChange={(e) => set(dayOf(e.target.value), value.last)} />
          </label>
          <label>
            To
            <input className="input" type="date" value={fieldOf(value.last)} onChange={(e) => set(value.first, dayOf(e.target.value))} />
          </label>
        </div>
      )}
    </div>
  );
}
