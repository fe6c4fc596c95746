// Configuration facts of one profile, read from its command line and GameUserSettings.ini.

import type { IniFilesRaw, IniSection, IniFile } from "../shell/records";

export type { IniFilesRaw, IniSection, IniFile };

import type { CommandLineConfig as CmdlineConfig } from "../shell/contract";

export type { CmdlineConfig };

export interface ProfileMetadata {
  uuid: string;
  mapName: string;
  serverPort: number;
  rconEnabled: boolean;
  rconPort: number;
  hasAdminPassword: boolean;
  serverPassword?: string;
}

export function defaultMetadata(uuid: string): ProfileMetadata {
  return {
    uuid,
    mapName: "Unknown",
    serverPort: 7777,
    rconEnabled: false,
    rconPort: 27020,
    hasAdminPassword: false,
    serverPassword: undefined,
  };
}

// A whole number written in decimal, nothing else.
function wholeNumber(text: string | null | undefined): number | undefined {
  if (text === null || text === undefined) return undefined;
  const t = text.trim();
  if (!/^[+-]?\d+$/.test(t)) return undefined;
  const n = Number.parseInt(t, 10);
  return Number.isSafeInteger(n) ? n : undefined;
}

// Reads only the map and the arguments' names, switches and values.
export function metadataFromCmdline(cfg: CmdlineConfig): Pick<ProfileMetadata, "mapName" | "serverPort"> {
  const portArg = cfg.arguments.find((a) => a.enabled && a.name.toLowerCase() === "port");
  const port = wholeNumber(portArg?.value ?? undefined);
  const map = cfg.map_argument;
  return { serverPort: port ?? 7777, mapName: map ? map : "TheIsland_WP" };
}

function firstValue(settings: Record<string, string[]>, ...keys: string[]): string | undefined {
  for (const k of keys) {
    const v = settings[k];
    if (v && v.length > 0) return v[0];
  }
  return undefined;
}

export function metadataFromIni(
  files: IniFilesRaw,
): Pick<ProfileMetadata, "rconEnabled" | "rconPort" | "hasAdminPassword" | "serverPassword"> {
  const section = files.game_user_settings?.sections.find((s) => s.name.toLowerCase() === "serversettings");
  const s = section?.settings ?? {};
  const rcon = firstValue(s, "RCONEnabled", "rconenabled");
  const port = wholeNumber(firstValue(s, "RCONPort"));
  const admin = firstValue(s, "ServerAdminPassword");
  const password = firstValue(s, "ServerPassword")?.trim();
  return {
    rconEnabled: rcon !== undefined && rcon.trim().toLowerCase() === "true",
    rconPort: port ?? 27020,
    hasAdminPassword: admin !== undefined && admin.trim().length > 0,
    serverPassword: password ? password : undefined,
  };
}

export function uniqueMaps(all: Iterable<ProfileMetadata>): string[] {
  return [...new Set([...all].map((m) => m.mapName))].sort();
}
