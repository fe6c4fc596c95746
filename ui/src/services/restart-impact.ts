import { call } from "../shell";

// What a restart of the manager would end (shutdown countdowns, updates, wipes, installations,
// verifications, backups and restores, plugin installs, copies and syncs under way), one
// line each; none when the back end cannot say.
export async function readRestartImpact(): Promise<string[]> {
  try {
    return await call("get_restart_impact");
  } catch (e) {
    console.error("Failed to read what a restart would end:", e);
    return [];
  }
}

export function restartImpactText(ending: readonly string[]): string {
  return ["Restarting now ends what is under way:", "", ...ending.map((l) => `- ${l}`)].join("\n");
}
