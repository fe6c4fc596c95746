import type { AutoStartResult } from "../../shell/contract";

// The wait after the splash before the back end is asked to start the servers.
export const AUTO_START_DELAY_MS = 10_000;

// The toast for a finished automatic start; none when nothing started.
export function autoStartToast(result: AutoStartResult): { title: string; description?: string } | null {
  const started = result.started.length;
  if (started === 0) return null;
  const skipped = result.skipped.length;
  const failed = result.failed.length;
  const parts = [skipped > 0 ? `${skipped} skipped` : "", failed > 0 ? `${failed} failed` : ""].filter(Boolean);
  return {
    title: `Auto-started ${started} server${started === 1 ? "" : "s"}`,
    description: parts.length > 0 ? parts.join(", ") : undefined,
  };
}
