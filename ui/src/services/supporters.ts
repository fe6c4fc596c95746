// The people credited in the About dialog: the lists the back end fetched, kept in the page so the
// last ones show at once on the next start, even without a network.

export const SUPPORTERS_CACHE_KEY = "supporters_data_cache";

export interface BetaTester {
  discord_username: string;
  display_name?: string | null;
}

export interface DonatorSupporter {
  from: string;
  message: string[];
}

export interface Supporters {
  betaTesters: BetaTester[];
  donatorSupporters: DonatorSupporter[];
}

export const NO_SUPPORTERS: Supporters = { betaTesters: [], donatorSupporters: [] };

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

// Both lists of a supporters object, a missing or malformed list as empty; null for no object.
export function supportersFrom(raw: unknown): Supporters | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  return {
    betaTesters: listOf(r.BETA_TESTERS).filter(
      (t): t is BetaTester => !!t && typeof t === "object" && typeof (t as BetaTester).discord_username === "string",
    ),
    donatorSupporters: listOf(r.DONATOR_SUPPORTERS).filter((d): d is DonatorSupporter => !!d && typeof d === "object" && typeof (d as DonatorSupporter).from === "string"),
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
      const name = t.display_name?.trim() ? t.display_name : t.discord_username;
      return { key: `${t.discord_username}-${i}`, name, hint: name !== t.discord_username ? `@${t.discord_username}` : null };
    })
    .sort((a, b) => a.name.localeCompare(b.name, locale));
}
