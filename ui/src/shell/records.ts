// The record types that command replies and event payloads are declared with in the command and
// event maps.
export type { EosStatusRecord } from "../frame/eos-status";
export type { CertificateInstallResult, CertificateStatus } from "../frame/certificate-status";
export type { AppWindowBehaviorSettings } from "../frame/window-behavior";
export type { ArkApiStatusRecord } from "../services/arkapi-status";
export type { GameLogsReply } from "../services/game-logs";
export type { CmdlineConfig, IniFilesRaw } from "../services/metadata";
export type { EventSchedulerHistoryEntry, ScheduledEvent } from "../services/event-scheduler";
export type { BackendProfile } from "../services/profile-record";
export type { RconConnectivityRecord } from "../services/rcon-connectivity";
export type { ServerStatusInfo, ServerStatusName } from "../services/server-status-service";
export type { SteamCmdInstallStatus } from "../frame/badges/steamcmd-status";
export type { VerificationProgress } from "../services/verification-progress";
export type { AutoUpdateProgress, UpdateCheckProgress } from "../services/auto-update-sessions";
export type { BulkProgress, BulkShutdownResult, BulkStartResult } from "../services/bulk-operations";
export type { ServerResourceUsage } from "../services/GlobalServerResourceProvider";
export type { PlayerDataEvent } from "../services/player-data";
export type { GameLogEvent } from "../services/game-logs";
export type { InstallationProgressEvent, SteamCmdLogLineEvent } from "../services/server-installation-flow";
export type { ServerStatusEvent } from "../services/server-status-service";
export type { ShutdownProgress } from "../services/shutdown-sessions";
export type { SystemStats } from "../services/system-monitor-core";
export type { WipeProgressEvent, WipeSession } from "../services/wipe-sessions";
