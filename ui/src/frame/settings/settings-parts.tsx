import * as Progress from "@radix-ui/react-progress";
import { Loader2 } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { SwitchField } from "../../controls/Switch";
import { COUNTDOWN_TICK_MS } from "./interval-countdown";
import type { ProfileName } from "../../services/profile-record";

// The pieces the File menu's settings dialogs share: the list of servers left out, the countdown.

export const countOf = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export interface ExclusionListProps {
  profiles: readonly ProfileName[];
  excluded: readonly string[];
  onChange: (excluded: string[]) => void;
  disabled?: boolean;
  // What one entry is called in the count ("server", "profile") and the note under the count.
  noun: string;
  note: string;
}

// One switch per profile, on meaning left out; the blue note counts the ones that still exist.
export function ExclusionList({ profiles, excluded, onChange, disabled, noun, note }: ExclusionListProps) {
  const count = excluded.filter((u) => profiles.some((p) => p.uuid === u)).length;
  return (
    <>
      {profiles.length === 0 ? (
        <p className="muted">No server profiles found</p>
      ) : (
        profiles.map((p) => (
          <SwitchField
            key={p.uuid}
            label={p.name}
            checked={excluded.includes(p.uuid)}
            disabled={disabled}
            onCheckedChange={(on) => onChange(on ? [...excluded.filter((u) => u !== p.uuid), p.uuid] : excluded.filter((u) => u !== p.uuid))}
          />
        ))
      )}
      {count > 0 && (
        <div className="notice notice-blue" data-testid="excluded-count">
          <p className="note-title">{countOf(count, noun)} excluded</p>
          <p>{note}</p>
        </div>
      )}
    </>
  );
}

// The current time, advanced every second while `active`.
export function useTick(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), COUNTDOWN_TICK_MS);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

// "Next ...:" with the local time and the time left, or the waiting text; then the progress bar.
export function Countdown({
  label,
  next,
  now,
  left,
  percent,
  dueText,
  unknownText,
}: {
  label: string;
  next: number | null;
  now: number;
  left: (ms: number) => string;
  percent: number | null;
  dueText: string;
  unknownText: ReactNode;
}) {
  return (
    <div className="countdown" data-testid="countdown">
      <div className="countdown-line">
        <span className="switch-label">{label}</span>{" "}
        {next === null ? (
          unknownText
        ) : (
          <span>
            {new Date(next).toLocaleString()}{" "}
            {next > now ? (
              <span className="countdown-left" data-testid="time-left">
                ({left(next - now)})
              </span>
            ) : (
              <span className="countdown-due">
                <Loader2 size={14} className="spin" />
                {dueText}
              </span>
            )}
          </span>
        )}
      </div>
      <div className="countdown-line">
        <span className="switch-label">Countdown Progress</span>{" "}
        <span data-testid="countdown-percent">{percent === null ? "—" : `${percent}%`}</span>
      </div>
      <Progress.Root className="progress countdown-bar" value={percent ?? 0} aria-label="Countdown Progress">
        <Progress.Indicator className="progress-indicator" style={{ transform: `translateX(-${100 - (percent ?? 0)}%)` }} />
      </Progress.Root>
    </div>
  );
}
