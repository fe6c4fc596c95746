// The per-server reads the dashboard's cards make at mount, each gathered into one batch command
// for all the cards that ask in the same turn. Each answers a key as the card's own command would.
import { call } from "../shell";
import { BatchReader, recordReader, type ReadMany } from "./batch-reader";
import type {
  ArkApiStatus,
  AutomatedRestart,
  AutomatedShutdown,
  CommandLineConfig as CmdlineConfig,
  ProfileInstallationResult,
  RconConnectivityResponse as RconConnectivityRecord,
  ServerCacheInfo,
} from "../shell/contract";
import type { IniFilesRaw } from "../shell/records";

// The batch check answers `is_installed` for each path, the one field the cards read.
export type InstallationCheck = Pick<ProfileInstallationResult, "is_installed">;

export async function readInstallations(paths: string[]): Promise<Map<string, InstallationCheck>> {
  const results = await call("batch_check_installation_status", {
    profiles: paths.map((path) => ({ uuid: path, install_path: path })),
  });
  return new Map((results ?? []).map((r) => [r.uuid, { is_installed: r.is_installed }]));
}

// Each profile's schedule row, the first (newest) of a profile counting.
export function schedulesByProfile<Row extends { profile_uuid: string }>(rows: readonly Row[]): Map<string, Row> {
  const byProfile = new Map<string, Row>();
  for (const row of rows) if (!byProfile.has(row.profile_uuid)) byProfile.set(row.profile_uuid, row);
  return byProfile;
}

// Reads whose answer is the same for every card: one call however many ask.
function sameForAll<V>(read: () => Promise<V>): ReadMany<"", V> {
  return async () => new Map([["", await read()]]);
}

export const batchReads = {
  installation: new BatchReader<string, InstallationCheck | null>(readInstallations, null),
  cacheDirectory: new BatchReader<"", string | null>(
    sameForAll(async () => (await call("get_app_cache_directory")) ?? null),
    null,
  ),
  cacheInfo: new BatchReader<string, ServerCacheInfo | null>(
    async (dirs) => new Map(await Promise.all(dirs.map(async (d) => [d, await call("get_server_cache_info", { cacheDirectory: d })] as const))),
    null,
  ),
  restartConfig: new BatchReader<string, AutomatedRestart | null>(
    async () => schedulesByProfile((await call("get_all_automated_restart_configs")).map((s) => s.restart)),
    null,
  ),
  shutdownConfig: new BatchReader<string, AutomatedShutdown | null>(
    async () => schedulesByProfile((await call("get_all_automated_shutdown_configs")).map((s) => s.shutdown)),
    null,
  ),
  rconConnectivity: new BatchReader<string, RconConnectivityRecord | null>(
    recordReader((profileUuids) => call("get_rcon_connectivity_statuses", { profileUuids })),
    null,
  ),
  serverVersion: new BatchReader<string, string | null>(
    recordReader((installPaths) => call("get_server_versions", { installPaths })),
    null,
  ),
  cmdlineConfig: new BatchReader<string, CmdlineConfig | null>(
    recordReader((installPaths) => call("read_cmdline_configs", { installPaths })),
    null,
  ),
  iniFiles: new BatchReader<string, IniFilesRaw | null>(
    recordReader((installPaths) => call("read_ini_files_raw_batch", { installPaths })),
    null,
  ),
  arkApiStatus: new BatchReader<string, ArkApiStatus | null>(
    recordReader((installPaths) => call("check_arkapi_statuses", { installPaths })),
    null,
  ),
};
