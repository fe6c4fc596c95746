export const SPLASH_DURATION_MS = 3000;
export const SPLASH_TICK_MS = 16;
export const SPLASH_FADE_DELAY_MS = 100;
export const SPLASH_FADE_MS = 500;

// Browser tests that open the page many times set `window.vamSplashMs` before it loads, to spend less
// of each start on the splash; nothing else sets it, so the operator always sees the display time.
export function splashDurationMs(): number {
  const shortened = (globalThis as { vamSplashMs?: unknown }).vamSplashMs;
  return typeof shortened === "number" && shortened >= 0 && shortened < SPLASH_DURATION_MS ? shortened : SPLASH_DURATION_MS;
}

export const SPLASH_TEXTS = [
  "Initializing core systems...",
  "Loading configuration...",
  "Synchronising server data...",
  "Loading player data...",
  "Alert queue processor started...",
  "Crash detection monitoring service started...",
  "Player management service started...",
  "RCON connectivity service started...",
  "RCON game log service started...",
  "RCON scheduler service started...",
  "Log cleanup service started...",
  "Backup cleanup service started...",
  "RCON scheduler loop started...",
  "Preparing user interface...",
] as const;

// The splash follows the clock only: progress is elapsed time over the display time.
export function splashProgress(elapsedMs: number, durationMs = SPLASH_DURATION_MS): { fraction: number; percent: number; text: string } {
  const fraction = durationMs > 0 ? Math.min(1, Math.max(0, elapsedMs / durationMs)) : 1;
  const index = Math.min(SPLASH_TEXTS.length - 1, Math.floor(fraction * SPLASH_TEXTS.length));
  return { fraction, percent: Math.round(fraction * 100), text: SPLASH_TEXTS[index] };
}
