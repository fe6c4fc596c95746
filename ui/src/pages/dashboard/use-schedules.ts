import { useEffect, useState } from "react";
import { batchReads } from "../../services/batch-reads";
import { tryInvoke } from "../../services/try-invoke";
import { countdownText, nextRun, scheduleTooltip, type AutomatedScheduleConfig } from "../../services/schedule-next-run";
import type { AutomatedRestart, AutomatedShutdown } from "../../shell/contract";

export const COUNTDOWN_REFRESH_MS = 30_000;

interface Loaded {
  restart: AutomatedRestart | null;
  shutdown: AutomatedShutdown | null;
}

// A server's restart and shutdown configurations, read once the page is idle (in one batch with
// the other cards') and again when the profile or its folder changes; a failing read counts as no
// configuration.
function useScheduleConfigs(profileUuid: string, installPath: string | undefined, whenIdle: (fn: () => void) => () => void): Loaded {
  const [loaded, setLoaded] = useState<Loaded>({ restart: null, shutdown: null });
  useEffect(() => {
    let live = true;
    setLoaded({ restart: null, shutdown: null });
    const cancel = whenIdle(() => {
      void Promise.all([
        tryInvoke("load automated restart config", () => batchReads.restartConfig.read(profileUuid), null),
        tryInvoke("load automated shutdown config", () => batchReads.shutdownConfig.read(profileUuid), null),
      ]).then(([restart, shutdown]) => {
        if (live) setLoaded({ restart: restart ?? null, shutdown: shutdown ?? null });
      });
    });
    return () => {
      live = false;
      cancel();
    };
  }, [profileUuid, installPath, whenIdle]);
  return loaded;
}

// The next run of one configuration, computed again a second after it has come.
function useNextRun(config: AutomatedScheduleConfig | null): Date | null {
  const [next, setNext] = useState<Date | null>(() => nextRun(config));
  useEffect(() => {
    const first = nextRun(config);
    setNext(first);
    if (!first) return;
    let timer: ReturnType<typeof setTimeout>;
    const arm = (at: Date) => {
      timer = setTimeout(
        () => {
          const again = nextRun(config);
          setNext(again);
          if (again) arm(again);
        },
        Math.max(0, at.getTime() - Date.now()) + 1000,
      );
    };
    arm(first);
    return () => clearTimeout(timer);
  }, [config]);
  return next;
}

// The clock the countdowns read: every 30 s, and at once when a next time changes.
function useCountdownClock(a: number | undefined, b: number | undefined): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    setNow(new Date());
    const timer = setInterval(() => setNow(new Date()), COUNTDOWN_REFRESH_MS);
    return () => clearInterval(timer);
  }, [a, b]);
  return now;
}

export interface ScheduleTile {
  enabled: boolean;
  next: Date | null;
  countdown: string;
  skipsOffline: boolean;
  tooltip: string;
}

export interface AutomatedSchedules {
  restart: ScheduleTile;
  shutdown: ScheduleTile;
}

export function useAutomatedSchedules(
  profileUuid: string,
  installPath: string | undefined,
  running: boolean,
  whenIdle: (fn: () => void) => () => void,
): AutomatedSchedules {
  const { restart, shutdown } = useScheduleConfigs(profileUuid, installPath, whenIdle);
  const nextRestart = useNextRun(restart);
  const nextShutdown = useNextRun(shutdown);
  const now = useCountdownClock(nextRestart?.getTime(), nextShutdown?.getTime());
  const skipsOffline = restart?.skip_if_offline === true;
  const restartCountdown = countdownText(nextRestart, now, { skipsOffline, running });
  const shutdownCountdown = countdownText(nextShutdown, now);
  const r = { enabled: restart?.enabled === true, next: nextRestart, countdown: restartCountdown, skipsOffline };
  const s = { enabled: shutdown?.enabled === true, next: nextShutdown, countdown: shutdownCountdown, skipsOffline: false };
  return {
    restart: { ...r, tooltip: scheduleTooltip("restart", r) },
    shutdown: { ...s, tooltip: scheduleTooltip("shutdown", s) },
  };
}
