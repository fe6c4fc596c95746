// The entry sync run: read each target's lists, apply the member's rule, write the keys.
import { call, errorText } from "../../../shell";
import type { IniFile } from "../ini-model";
import { findSection } from "../ini-model";
import { planEntryWrite, targetHolds, type EntryMember, type EntryOutcome, type SyncEntry } from "./entry-members";
import { GAME_MODE_SECTION, type SyncTarget } from "./setting-copy";

// The values of each of the entry's keys in a target's Game.ini (exact key, else without case).
export function keyValues(file: IniFile | null, keys: readonly string[]): Record<string, string[]> {
  const s = findSection(file, GAME_MODE_SECTION);
  const out: Record<string, string[]> = {};
  for (const k of keys) {
    const exact = s?.settings[k];
    const loose = exact ?? Object.entries(s?.settings ?? {}).find(([name]) => name.toLowerCase() === k.toLowerCase())?.[1];
    out[k] = (loose ?? []).map(String);
  }
  return out;
}

async function readTarget(t: SyncTarget, keys: readonly string[]): Promise<Record<string, string[]>> {
  const r = await call("read_ini_files_raw", { installPath: t.installPath });
  return keyValues(r?.game_ini ?? null, keys);
}

// Per target: whether it holds a value of the entry's identity (a failed read holds none).
export async function scanTargets(member: EntryMember, entry: SyncEntry, targets: readonly SyncTarget[]): Promise<Record<string, boolean>> {
  const keys = Object.keys(entry.lines);
  const pairs = await Promise.all(
    targets.map(async (t) => {
      try {
        return [t.uuid, targetHolds(member, entry, await readTarget(t, keys))] as const;
      } catch {
        return [t.uuid, false] as const;
      }
    }),
  );
  return Object.fromEntries(pairs);
}

export interface EntryResult {
  uuid: string;
  name: string;
  outcome: EntryOutcome | null;
  error?: string;
}

export async function syncEntryTo(member: EntryMember, entry: SyncEntry, t: SyncTarget): Promise<EntryResult> {
  try {
    const keys = Object.keys(entry.lines);
    const plan = planEntryWrite(member, entry, await readTarget(t, keys));
    if (plan.updates) {
      await call("update_ini_with_duplicate_keys", { installPath: t.installPath, fileType: "Game", section: GAME_MODE_SECTION, updates: plan.updates });
      try {
        await call("on_config_auto_save", { installPath: t.installPath });
      } catch (e) {
        console.warn("[SYNC] run.cmd regeneration failed:", e);
      }
      window.dispatchEvent(new CustomEvent("configSettingUpdated", { detail: { targetProfile: t } }));
    }
    return { uuid: t.uuid, name: t.name, outcome: plan.outcome };
  } catch (e) {
    return { uuid: t.uuid, name: t.name, outcome: null, error: errorText(e) };
  }
}

export function entrySummary(results: readonly EntryResult[]): { title: string; counts: string; ok: boolean } {
  const f = results.filter((r) => r.outcome === null).length;
  const s = results.length - f;
  const title = f === 0 ? "All servers updated successfully" : s === 0 ? "Failed to update servers" : "Some servers could not be updated";
  return { title, counts: `${s} succeeded, ${f} failed`, ok: f === 0 };
}
