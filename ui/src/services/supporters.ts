// The people credited in the About dialog: the lists the back end fetched, kept in the page so the
// last ones show at once on the next start, even without a network.

import type { BetaTester, DonatorSupporter, SupportersData } from "../shell/contract";

export type { BetaTester, DonatorSupporter };

export const SUPPORTERS_CACHE_KEY = "supporters_data_cache";

export interface Supporters {
  betaTesters: BetaTester[];
  donatorSupporters: DonatorSupporter[];
}

export const NO_SUPPORTERS: Supporters = { betaTesters: [], donatorSupporters: [] };

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const textOf = (v: unknown) => (typeof v === "string" ? v : "");

// The lists as the back end sends them.
export function supportersOf(data: SupportersData): Supporters {
  return { betaTesters: data.BETA_TESTERS, donatorSupporters: data.DONATOR_SUPPORTERS };
}

// Both lists of a kept supporters object, a missing or malformed list as empty and a tester
// without a shown name under the user name; null for no object.
export function supportersFrom(raw: unknown): Supporters | null {
  if (!isObject(raw)) return null;
  return {
    betaTesters: listOf(raw.BETA_TESTERS)
      .filter(isObject)
      .filter((t) => typeof t.discord_username === "string")
      .map((t) => ({ discord_username: textOf(t.discord_username), display_name: textOf(t.display_name) })),
    donatorSupporters: listOf(raw.DONATOR_SUPPORTERS)
      .filter(isObject)
      .filter((d) => typeof d.from === "string")
      .map((d) => ({ from: textOf(d.from), message: listOf(d.message).filter((m) => typeof m === "string") })),
  };
}

export function readSupportersCache(storage: Pick<Storage, "getItem">): Supporters {
  try {
    return supportersFrom(JSON.parse(storage.getItem(SUPPORTERS_CACHE_KEY) ?? "null")) ?? NO_SUPPORTERS;
  } catch {
    return NO_SUPPORTERS;
  }
}

export function writeSupportersCache(storage: Pick<Storage, "setItem">, s: Supporters): void {
  try {
    storage.setItem(SUPPORTERS_CACHE_KEY, JSON.stringify({ BETA_TESTERS: s.betaTesters, DONATOR_SUPPORTERS: s.donatorSupporters }));
  } catch (e) {
    console.warn("Failed to keep the supporters list:", e);
  }
}

export interface ShownTester {
  key: string;
  name: string;
  // "@user" when the shown name is not the user name.
  hint: string | null;
}

// The testers as chips: the display name (else the user name), in the locale's order.
export function shownTesters(testers: readonly BetaTester[], locale?: string): ShownTester[] {
  return testers
    .map((t, i) => {
      const name = t.display_name.trim() ? t.display_name : t.discord_username;
      return { key: `${t.discord_username}-${i}`, name, hint: name !== t.discord_username ? `@${t.discord_username}` : null };
    })
    .sort((a, b) => a.name.localeCompare(b.name, locale));
}
