import { CalendarClock } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { OptionSelect } from "./OptionSelect";
import { HOURS, MINUTES } from "./time-value";
import "./date-time-picker.css";

const two = (n: number) => String(n).padStart(2, "0");

function ordinal(n: number): string {
  const rest = n % 100;
  if (rest >= 11 && rest <= 13) return `${n}th`;
  return `${n}${["th", "st", "nd", "rd"][n % 10] ?? "th"}`;
}

// "January 5th, 2026 14:30".
export function dateTimeLabel(d: Date | null): string {
  if (!d) return "Pick a date and time";
  const month = d.toLocaleDateString("en-US", { month: "long" });
  return `${month} ${ordinal(d.getDate())}, ${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

// A local day, hour and minute as one date, seconds and milliseconds 0.
export function composeDateTime(day: string, hours: string, minutes: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(hours) || 0, Number(minutes) || 0, 0, 0);
}

const dayField = (d: Date | null) => (d ? `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}` : "");
const HOUR_OPTIONS = HOURS.map((h) => [h, h] as const);
const MINUTE_OPTIONS = MINUTES.map((m) => [m, m] as const);

// A button naming the picked local date-time that opens a day and an hour and minute to pick;
// every change emits the new value at once.
export function DateTimePicker({ value, onChange, label = "Date and time" }: { value: Date | null; onChange: (d: Date | null) => void; label?: string }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const id = useId();
  const hours = value ? two(value.getHours()) : "00";
  const minutes = value ? two(value.getMinutes()) : "00";
  const day = dayField(value);
  useEffect(() => {
    if (!open) return;
    const away = (e: PointerEvent) => {
      const t = e.target as Element | null;
      // The hour and minute lists open in a portal outside the box.
      if (box.current && t && !box.current.contains(t) && !t.closest(".select-content")) setOpen(false);
    };
    document.addEventListener("pointerdown", away);
    return () => document.removeEventListener("pointerdown", away);
  }, [open]);
  const today = () => dayField(new Date());
  return (
    <div className="date-time-picker" ref={box} onKeyDown={(e) => e.key === "Escape" && open && (e.stopPropagation(), setOpen(false))}>
      <button type="button" className="button button-ghost" aria-label={`${label}: ${dateTimeLabel(value)}`} aria-expanded={open} aria-controls={open ? id : undefined} onClick={() => setOpen((v) => !v)}>
        <CalendarClock size={14} aria-hidden /> {dateTimeLabel(value)}
      </button>
      {open && (
        <div className="date-time-pop" id={id} role="group" aria-label={label}>
          <input className="input" type="date" aria-label="Day" value={day} onChange={(e) => onChange(composeDateTime(e.target.value, hours, minutes))} />
          <div className="date-time-clock">
            <OptionSelect label="Hours" placeholder="HH" options={HOUR_OPTIONS} value={hours} onChange={(h) => onChange(composeDateTime(day || today(), h, minutes))} />
            <span>:</span>
            <OptionSelect label="Minutes" placeholder="MM" options={MINUTE_OPTIONS} value={minutes} onChange={(m) => onChange(composeDateTime(day || today(), hours, m))} />
          </div>
        </div>
      )}
    </div>
  );
}
