// The page's one save and one reload of every editable service.
import { errorText } from "../../shell";
import type { SaveOutcome } from "./pending-changes";

export interface SavableService {
  name: string;
  hasUnsavedChanges: boolean;
  save: () => Promise<void>;
}

export interface SaveAllSteps {
  regenerateRunCmd: () => Promise<unknown>;
  refreshMetadata: () => Promise<unknown>;
}

// Saves every service with edits at once, waits for all of them, then regenerates run.cmd
// whatever they did, so it reads the saved command line. Null when nothing had edits.
export async function saveAll(services: readonly SavableService[], steps: SaveAllSteps): Promise<SaveOutcome | null> {
  const due = services.filter((s) => s.hasUnsavedChanges);
  if (due.length === 0) return null;
  const results = await Promise.allSettled(due.map((s) => s.save()));
  results.forEach((r, i) => {
    if (r.status === "rejected") console.error(`[CONFIG] ${due[i].name} save failed:`, r.reason);
  });
  let runCmdError: string | null = null;
  try {
    await steps.regenerateRunCmd();
  } catch (e) {
    runCmdError = errorText(e);
  }
  try {
    await steps.refreshMetadata();
  } catch (e) {
    console.error("[CONFIG] profile metadata refresh failed:", e);
  }
  return {
    saved: due.filter((_, i) => results[i].status === "fulfilled").map((s) => s.name),
    failed: due.filter((_, i) => results[i].status === "rejected").map((s) => s.name),
    runCmdError,
  };
}

// Reloads every service at once; rejects with the first failure once all have settled.
export async function reloadAll(loads: readonly (() => Promise<void>)[]): Promise<void> {
  const results = await Promise.allSettled(loads.map((l) => l()));
  const failed = results.find((r) => r.status === "rejected");
  if (failed) throw (failed as PromiseRejectedResult).reason;
}
