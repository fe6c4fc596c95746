// The player profile backup settings as stored, and the writes that store them.
import { call } from "../../shell";
import type { BackupSettings } from "../../shell/contract";

export type PlayerBackupSettings = Pick<
  BackupSettings,
  | "player_profile_backups_enabled"
  | "player_profile_backup_on_connect"
  | "player_profile_backup_on_disconnect"
  | "player_profile_backup_periodic"
  | "player_profile_backup_interval_minutes"
  | "player_profile_retention_days"
  | "player_profile_max_backups_per_player"
  | "player_profile_cleanup_enabled"
>;

export const DEFAULT_PLAYER_BACKUP: PlayerBackupSettings = {
  player_profile_backups_enabled: false,
  player_profile_backup_on_connect: true,
  player_profile_backup_on_disconnect: true,
  player_profile_backup_periodic: false,
  player_profile_backup_interval_minutes: 30,
  player_profile_retention_days: 30,
  player_profile_max_backups_per_player: 50,
  player_profile_cleanup_enabled: true,
};

// The dialog's fields of the stored settings.
export function fromStored(s: BackupSettings): PlayerBackupSettings {
  return {
    player_profile_backups_enabled: s.player_profile_backups_enabled,
    player_profile_backup_on_connect: s.player_profile_backup_on_connect,
    player_profile_backup_on_disconnect: s.player_profile_backup_on_disconnect,
    player_profile_backup_periodic: s.player_profile_backup_periodic,
    player_profile_backup_interval_minutes: s.player_profile_backup_interval_minutes,
    player_profile_retention_days: s.player_profile_retention_days,
    player_profile_max_backups_per_player: s.player_profile_max_backups_per_player,
    player_profile_cleanup_enabled: s.player_profile_cleanup_enabled,
  };
}

// The three values of the clean-up card, written before a manual clean-up so it runs with them.
export function cleanupWrites(s: PlayerBackupSettings): (() => Promise<unknown>)[] {
  return [
    () => call("set_player_profile_cleanup_enabled", { enabled: s.player_profile_cleanup_enabled }),
    () => call("set_player_profile_retention_days", { days: s.player_profile_retention_days }),
    () => call("set_player_profile_max_backups_per_player", { max: s.player_profile_max_backups_per_player }),
  ];
}

// Every stored value: the eight settings and the servers left out.
export function allWrites(s: PlayerBackupSettings, excluded: readonly string[]): (() => Promise<unknown>)[] {
  return [
    () => call("set_player_profile_backup_enabled", { enabled: s.player_profile_backups_enabled }),
    () => call("set_player_profile_backup_on_connect", { enabled: s.player_profile_backup_on_connect }),
    () => call("set_player_profile_backup_on_disconnect", { enabled: s.player_profile_backup_on_disconnect }),
    () => call("set_player_profile_backup_periodic", { enabled: s.player_profile_backup_periodic }),
    () => call("set_player_profile_backup_interval", { minutes: s.player_profile_backup_interval_minutes }),
    ...cleanupWrites(s),
    () => call("set_player_profile_excluded_servers", { excludedUuids: [...excluded] }),
  ];
}

// The first refusal among writes run together, or null when all were stored.
export async function firstFailure(writes: (() => Promise<unknown>)[]): Promise<unknown> {
  const results = await Promise.allSettled(writes.map((w) => w()));
  const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
  return failed ? (failed.reason ?? "Unknown error") : null;
}
