import type { ComponentType } from "react";
import { EosStatusBadge } from "./badges/EosStatusBadge";
import { PlayerCountBadge } from "./badges/PlayerCountBadge";
import { PluginUpdateBadge } from "./badges/PluginUpdateBadge";
import { SteamCmdStatus } from "./badges/SteamCmdStatus";
import { UacBadge } from "./badges/UacBadge";
import { BetaBadge, VersionBadge } from "./badges/VersionBadge";
import type { BadgeSetting } from "./window-behavior";

export interface BadgeEntry {
  key: string;
  Component: ComponentType;
  // The window-behaviour setting that shows or hides it; always shown when absent.
  setting?: BadgeSetting;
}

// The title bar's badges, left to right. Adding one is one line here.
export const BADGES: readonly BadgeEntry[] = [
  { key: "version", Component: VersionBadge },
  { key: "beta", Component: BetaBadge },
  { key: "admin", Component: UacBadge, setting: "show_admin_badge" },
  { key: "eos", Component: EosStatusBadge, setting: "show_eos_badge" },
  { key: "steamcmd", Component: SteamCmdStatus, setting: "show_steamcmd_badge" },
  { key: "plugins", Component: PluginUpdateBadge, setting: "show_plugin_update_badge" },
  { key: "players", Component: PlayerCountBadge, setting: "show_player_count_badge" },
];
