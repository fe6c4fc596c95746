import { AlertTriangle, ChevronDown, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { formatDateTime, fromUnixSeconds } from "../../controls/formats";
import { usePlayer } from "../../services/PlayerProvider";
import type { BackendProfile } from "../../services/profile-record";
import type { StoredPlayer } from "../../services/players";
import { call, errorText, type ReplyOf } from "../../shell";
import { Card, ListTable, SearchInput, SkeletonRows } from "../../controls/list-card";
import { backupTypeLabel, formatBackupSize, pickerPlayers, playerLabel, storageTotals } from "./player-rules";
import { RestoreBackupDialog, type ProfileBackup } from "./RestoreBackupDialog";

const BACKUP_HEADERS = ["Server", "Timestamp", "Type", "Map", "Size", "Status", "Actions"] as const;

async function listProfiles(): Promise<BackendProfile[]> {
  const rows = await call("list_profiles");
  return Array.isArray(rows) ? rows : [];
}

// The picker of one player: a button that opens a searchable list.
function PlayerPicker({ players, chosen, onChoose }: { players: StoredPlayer[]; chosen: StoredPlayer | null; onChoose: (p: StoredPlayer) => void }) {
  const [open, setOpen] = useState(false);
  const [q, setQ] = useState("");
  const button = useRef<HTMLButtonElement>(null);
  const shown = useMemo(() => {
    const s = q.trim().toLowerCase();
    return s ? players.filter((p) => `${playerLabel(p)} ${p.eosid}`.toLowerCase().includes(s)) : players;
  }, [players, q]);
  const choose = (p: StoredPlayer) => {
    setOpen(false);
    setQ("");
    onChoose(p);
    button.current?.focus();
  };
  return (
    <div className="player-picker" onKeyDown={(e) => e.key === "Escape" && open && (e.stopPropagation(), setOpen(false), button.current?.focus())}>
      <button ref={button} type="button" className="select-trigger" aria-expanded={open} aria-label="Select Player" onClick={() => setOpen(!open)}>
        {chosen ? `${playerLabel(chosen)} (${chosen.eosid})` : "Choose a player..."} <ChevronDown size={14} aria-hidden />
      </button>
      {open && (
        <div className="player-picker-panel">
          <SearchInput autoFocus label="Search players" placeholder="Search players..." value={q} onChange={setQ} />
          <ul aria-label="Players">
            {shown.length === 0 ? (
              <li className="muted small">No player found.</li>
            ) : (
              shown.slice(0, 200).map((p) => (
                <li key={p.eosid}>
                  <button type="button" className="player-picker-item" data-testid="picker-item" aria-pressed={chosen?.eosid === p.eosid} onClick={() => choose(p)}>
                    {playerLabel(p)} <span className="muted mono small">{p.eosid}</span>
                  </button>
                </li>
              ))
            )}
          </ul>
        </div>
      )}
    </div>
  );
}

export function PlayerProfileBackupsTab() {
  const { storedPlayers } = usePlayer();
  const players = useMemo(() => pickerPlayers(storedPlayers), [storedPlayers]);
  const [profiles, setProfiles] = useState<BackendProfile[]>([]);
  const [usage, setUsage] = useState<ReplyOf<"get_global_player_backup_storage_usage"> | null>(null);
  const [usageLoading, setUsageLoading] = useState(true);
  const [usageRefreshing, setUsageRefreshing] = useState(false);
  const [chosen, setChosen] = useState<StoredPlayer | null>(null);
  const [backups, setBackups] = useState<ProfileBackup[]>([]);
  const [loading, setLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [restoring, setRestoring] = useState<ProfileBackup | null>(null);
  const [deleting, setDeleting] = useState<ProfileBackup | null>(null);

  const loadUsage = useCallback(async () => {
    try {
      setUsage(await call("get_global_player_backup_storage_usage"));
    } catch (e) {
      console.error("Failed to load backup storage usage:", e);
    }
  }, []);

  useEffect(() => {
    void listProfiles()
      .then(setProfiles)
      .catch((e) => console.error("Failed to load profiles:", e));
    void loadUsage().finally(() => setUsageLoading(false));
  }, [loadUsage]);

  const loadBackups = useCallback(async (player: StoredPlayer) => {
    try {
      const rows = await call("list_player_profile_backups", { profileUuid: player.server_uuid ?? "", playerEosid: player.eosid });
      setBackups(rows);
    } catch (e) {
      console.error("Failed to load player backups:", e);
      toast.error("Failed to load player backups", { description: errorText(e) });
    }
  }, []);

  const choose = (p: StoredPlayer) => {
    setChosen(p);
    setBackups([]);
    setLoading(true);
    void loadBackups(p).finally(() => setLoading(false));
  };

  const quietly = async (run: () => Promise<void>, flag: (b: boolean) => void) => {
    flag(true);
    try {
      await run();
    } finally {
      flag(false);
    }
  };

  const createBackup = async () => {
    if (!chosen) return;
    try {
      const fresh = await listProfiles();
      setProfiles(fresh);
      const profile = fresh.find((p) => p.uuid === chosen.server_uuid);
      if (!profile) {
        toast.error("Server profile not found");
        return;
      }
      await call("backup_player_profile", {
        request: {
          profile_uuid: chosen.server_uuid ?? "",
          profile_name: chosen.server_name ?? "",
          install_path: profile.install_path,
          player_eosid: chosen.eosid,
          player_name: playerLabel(chosen),
          backup_type: "manual",
        },
      });
      toast.success(`Backup created for ${playerLabel(chosen)}`);
      await Promise.all([loadBackups(chosen), loadUsage()]);
    } catch (e) {
      toast.error(`Failed to create backup: ${errorText(e)}`);
    }
  };

  const open = async (b: ProfileBackup) => {
    try {
      await call("open_backup_file", { filePath: b.backup_path });
      toast.success("Opened backup file");
    } catch (e) {
      toast.error(`Failed to open backup: ${errorText(e)}`);
    }
  };

  const remove = async (b: ProfileBackup) => {
    try {
      const message = await call("delete_player_profile_backup", { backupId: b.id });
      toast.success(String(message));
    } catch (e) {
      toast.error(`Failed to delete backup: ${errorText(e)}`);
      return;
    }
    if (chosen) await Promise.all([loadBackups(chosen), loadUsage()]);
  };

  const totals = storageTotals(usage);
  const serverName = (uuid: string) => profiles.find((p) => p.uuid === uuid)?.name ?? "Unknown Server";

  return (
    <Card title="Player Profile Backups" description="Backup and restore individual player profiles">
      <div className="storage-box" data-testid="storage-usage">
        <div className="storage-head">
          <div>
            <h3 className="storage-title">Storage Usage</h3>
            <p className="muted small">Total backup storage across all players</p>
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label="Refresh storage usage"
            disabled={usageRefreshing}
            onClick={() => void quietly(loadUsage, setUsageRefreshing)}
          >
            <RefreshCw size={14} aria-hidden className={usageRefreshing ? "spin" : undefined} />
          </button>
        </div>
        {usageLoading ? (
          <SkeletonRows rows={1} title={false} />
        ) : totals ? (
          <div className="tiles">
            <div className="tile">
              <span className="tile-label">Total Players</span>
              <span className="tile-value">{totals.players}</span>
            </div>
            <div className="tile">
              <span className="tile-label">Total Backups</span>
              <span className="tile-value">{totals.backups}</span>
            </div>
            <div className="tile">
              <span className="tile-label">Total Storage</span>
              <span className="tile-value">{formatBackupSize(totals.bytes)}</span>
            </div>
          </div>
        ) : (
          <p className="muted small">No backup storage data available</p>
        )}
      </div>
      <div className="backup-picker-row">
        <span className="field-label">Select Player</span>
        <PlayerPicker players={players} chosen={chosen} onChoose={choose} />
        {chosen && (
          <>
            <button type="button" className="button" disabled={loading} onClick={() => void createBackup()}>
              Create Backup
            </button>
            <button type="button" className="button button-ghost" disabled={loading || refreshing} onClick={() => void quietly(() => loadBackups(chosen), setRefreshing)}>
              <RefreshCw size={14} aria-hidden className={refreshing ? "spin" : undefined} /> Refresh
            </button>
          </>
        )}
      </div>
      {chosen &&
        (loading && backups.length === 0 ? (
          <SkeletonRows rows={3} title={false} />
        ) : backups.length === 0 ? (
          <div className="players-empty">
            <p>No backups found for this player</p>
            <p className="muted small">Create a manual backup to get started</p>
          </div>
        ) : (
          <ListTable
            testId="backups-table"
            headers={BACKUP_HEADERS}
            items={backups}
            empty=""
            row={(b) => (
              <tr key={b.id} data-testid="backup-row">
                <td>{serverName(b.profile_uuid)}</td>
                <td>{formatDateTime(fromUnixSeconds(b.created_at))}</td>
                <td>
                  <span className="badge badge-neutral">{backupTypeLabel(b.backup_type)}</span>
                </td>
                <td>{b.map_name || "Unknown"}</td>
                <td>{formatBackupSize(b.backup_size_bytes)}</td>
                <td>{b.restored_at ? `Restored ${formatDateTime(fromUnixSeconds(b.restored_at))}` : "Not restored"}</td>
                <td className="row-actions">
                  <button type="button" className="button button-small" disabled={restoring !== null} onClick={() => setRestoring(b)}>
                    Restore
                  </button>
                  <button type="button" className="button button-small button-ghost" onClick={() => void open(b)}>
                    Open
                  </button>
                  <button type="button" className="button button-small button-destructive" onClick={() => setDeleting(b)}>
                    Delete
                  </button>
                </td>
              </tr>
            )}
          />
        ))}
      {!chosen && (
        <p className="muted small">
          <AlertTriangle size={12} aria-hidden /> Choose a player to see their backups.
        </p>
      )}
      <RestoreBackupDialog
        backup={restoring}
        playerName={chosen ? playerLabel(chosen) : ""}
        playerEosid={chosen?.eosid ?? ""}
        profiles={profiles}
        onClose={() => setRestoring(null)}
        onRestored={() => chosen && void loadBackups(chosen)}
      />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete Backup?"
        description={`This will permanently delete this backup for ${chosen ? playerLabel(chosen) : ""}. This action cannot be undone.`}
        actionLabel="Delete Backup"
        busyLabel="Deleting..."
        destructive
        onConfirm={async () => {
          if (deleting) await remove(deleting);
        }}
      />
    </Card>
  );
}
