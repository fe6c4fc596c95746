// How some settings of the tabs govern others: fields disabled while another is on or off, and
// the settings switched when a field is turned on by the operator. Pure: the tab reads the flags
// through `flag` and applies the writes it is given.

export type FlagReader = (id: string) => boolean;

export interface RuleContext {
  flag: FlagReader;
  // The plugin framework is installed in the profile's installation.
  pluginFrameworkInstalled?: boolean;
}

export const SPAWN_EXCEPTIONS = ["noDinosExceptForcedSpawn", "noDinosExceptStreamingSpawn", "noDinosExceptManualSpawn", "noDinosExceptWaterSpawn"] as const;

// Fields usable only while a switch is on; they keep and save their values while disabled.
const NEEDS_ON: Readonly<Record<string, string>> = {
  increasePvPRespawnIntervalBaseAmount: "bIncreasePvPRespawnInterval",
  increasePvPRespawnIntervalCheckPeriod: "bIncreasePvPRespawnInterval",
  increasePvPRespawnIntervalMultiplier: "bIncreasePvPRespawnInterval",
  bAutoPvEUseSystemTime: "bAutoPvETimer",
  autoPvEStartTimeSeconds: "bAutoPvETimer",
  autoPvEStopTimeSeconds: "bAutoPvETimer",
  bHardLimitTurretsInRange: "bLimitTurretsInRange",
  limitTurretsNum: "bLimitTurretsInRange",
  limitTurretsRange: "bLimitTurretsInRange",
};

// Fields held while another is on: the one on decides for both.
const HELD_BY: Readonly<Record<string, string>> = {
  serverGameLogIncludeTribeLogs: "serverRconOutputTribeLogs",
  disableDupeLogDeletes: "forceDupeLog",
  // Read as the game reads it, in any letter case.
  photoModeRangeLimit: "disablePhotoMode",
};

export const OLD_CONSOLE_TIP = "Use the legacy console interface";
export const OLD_CONSOLE_REQUIRED_TIP = "Use the legacy console interface (Required for ArkAPI - automatically enabled)";

export function isFieldDisabled(id: string, ctx: RuleContext): boolean {
  const { flag } = ctx;
  if (id in NEEDS_ON) return !flag(NEEDS_ON[id]);
  if (id in HELD_BY) return flag(HELD_BY[id]);
  if ((SPAWN_EXCEPTIONS as readonly string[]).includes(id)) return flag("noDinos") || SPAWN_EXCEPTIONS.some((o) => o !== id && flag(o));
  if (id === "enableOldConsole") return ctx.pluginFrameworkInstalled === true;
  return false;
}

export function fieldTooltip(id: string, ctx: RuleContext): string | undefined {
  if (id === "enableOldConsole") return ctx.pluginFrameworkInstalled ? OLD_CONSOLE_REQUIRED_TIP : OLD_CONSOLE_TIP;
  return undefined;
}

// The writes that follow the operator switching `id` to `on`. Values as loaded are never
// corrected: the rules act only on a change.
export function followUpWrites(id: string, on: boolean, flag: FlagReader): Array<[string, boolean]> {
  if (!on) return [];
  if (id === "serverRconOutputTribeLogs") return flag("serverGameLogIncludeTribeLogs") ? [] : [["serverGameLogIncludeTribeLogs", true]];
  if (id === "forceDupeLog") return flag("disableDupeLogDeletes") ? [["disableDupeLogDeletes", false]] : [];
  if (id === "noDinos") return SPAWN_EXCEPTIONS.filter(flag).map((o) => [o, false]);
  if ((SPAWN_EXCEPTIONS as readonly string[]).includes(id)) return SPAWN_EXCEPTIONS.filter((o) => o !== id && flag(o)).map((o) => [o, false]);
  return [];
}
