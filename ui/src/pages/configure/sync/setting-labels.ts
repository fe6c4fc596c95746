// The label of a setting in the sync dialogs: a fixed name, else the field label the page shows,
// else the id split into words.
import { TAB_SPECS } from "../sections";

export const SYNC_SETTING_LABELS: Readonly<Record<string, string>> = {
  "whitelist.allowed_cheaters": "Allowed Cheaters",
  "whitelist.players_no_check": "Players No Check",
  "whitelist.players_exclusive_join": "Exclusive Join",
  "whitelist.cosmetic": "Cosmetic Whitelist",
  "whitelist.dynamic_config": "Dynamic Config",
  modIDs: "Active Mods",
  passiveModIDs: "Passive Mods",
  automatedRestartConfig: "Automated Restarts",
  customCommandLineArguments: "Custom Command Line Arguments",
  multiHomeConfig: "Multihome",
  sessionName: "Session Name",
  winLiveMaxPlayers: "Max Players",
  port: "Port",
  rconPort: "RCON Port",
  enableAfkKickPlayerCountPercent: "AFK Kick Player Count Percent",
  kickIdlePlayersPeriod: "Kick Idle Players Period",
  maxNumOfSaveBackups: "Max Number of Save Backups",
  serverGameLog: "Enable Server Game Log",
  serverRconOutputTribeLogs: "Output Tribe Logs To RCON",
  disableDupeLogDeletes: "Disable Duplicate Log Cleanup",
  forceDupeLog: "Force Duplicate Log Output",
  motdDuration: "MOTD Duration",
  motdMessage: "MOTD Message",
  serverHardcore: "Hardcore Mode",
  serverPVE: "PvE Mode",
  disableBattleEye: "Disable BattlEye",
  noAntiSpeedHack: "No Anti-Speed Hack",
  doCustomCosmeticValidation: "Custom Cosmetic Validation",
  backupTransferPlayerDatas: "Backup Transfer Player Data",
  forceRecreateSaveGameDatabaseOnFirstSave: "Force Recreate Save Game Database",
};

function fieldLabels(): Map<string, string> {
  const out = new Map<string, string>();
  for (const tab of Object.values(TAB_SPECS))
    for (const s of tab.sections)
      for (const g of s.panel)
        for (const f of g.fields ?? []) {
          if (!out.has(f.id)) out.set(f.id, f.label);
          const lower = f.id.charAt(0).toLowerCase() + f.id.slice(1);
          if (!out.has(lower)) out.set(lower, f.label);
        }
  return out;
}
const FIELD_LABELS = fieldLabels();

// "maxTamedDinos" -> "Max Tamed Dinos", "RCONPort" -> "RCON Port".
export function splitId(id: string): string {
  const spaced = id.replace(/([a-z])([A-Z])/g, "$1 $2").replace(/([A-Z]+)([A-Z][a-z])/g, "$1 $2");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function syncSettingLabel(id: string): string {
  return SYNC_SETTING_LABELS[id] ?? FIELD_LABELS.get(id) ?? splitId(id);
}
