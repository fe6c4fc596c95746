// The record types that command replies are declared with in the command map.
export type { EosStatusRecord } from "../frame/eos-status";
export type { AppWindowBehaviorSettings } from "../frame/window-behavior";
export type { ArkApiStatusRecord } from "../services/arkapi-status";
export type { GameLogsReply } from "../services/game-logs";
export type { CmdlineConfig, IniFilesRaw } from "../services/metadata";
export type { BackendProfile } from "../services/profile-record";
export type { RconConnectivityRecord } from "../services/rcon-connectivity";
export type { ServerStatusInfo, ServerStatusName } from "../services/server-status-service";
