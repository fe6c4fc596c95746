import type { PlayerProfileBackup as ProfileBackup } from "../../shell/contract";

export type { ProfileBackup };

import { AlertTriangle } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { formatDateTime, fromUnixSeconds } from "../../controls/formats";
import { Modal } from "../../controls/Modal";
import { usePlayer } from "../../services/PlayerProvider";
import type { BackendProfile } from "../../services/profile-record";
import { call, errorText } from "../../shell";

export function RestoreBackupDialog({
  backup,
  playerName,
  playerEosid,
  profiles,
  onClose,
  onRestored,
}: {
  backup: ProfileBackup | null;
  playerName: string;
  playerEosid: string;
  profiles: BackendProfile[];
  onClose: () => void;
  onRestored: () => void;
}) {
  const { isPlayerOnline } = usePlayer();
  const [target, setTarget] = useState("");
  const [exists, setExists] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (backup) setTarget(backup.profile_uuid);
  }, [backup]);

  const targetProfile = profiles.find((p) => p.uuid === target);

  // The warning shows only for a finished check that found a file; a failed check hides it.
  useEffect(() => {
    setExists(false);
    if (!backup || !targetProfile) return;
    let live = true;
    call("check_player_profile_exists", { backupId: backup.id, installPath: targetProfile.install_path })
      .then((r) => live && setExists(r === true))
      .catch((e) => console.error("Failed to check for an existing profile:", e));
    return () => {
      live = false;
    };
  }, [backup, targetProfile]);

  const restore = async () => {
    if (!backup) return;
    const profile = profiles.find((p) => p.uuid === target);
    if (!profile) {
      toast.error("Target server not found");
      return;
    }
    setBusy(true);
    try {
      const message = await call("restore_player_profile", { request: { backup_id: backup.id, install_path: profile.install_path } });
      toast.success(String(message));
      onClose();
      onRestored();
    } catch (e) {
      toast.error(`Failed to restore backup: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const origin = backup ? (profiles.find((p) => p.uuid === backup.profile_uuid)?.name ?? "Unknown Server") : "";
  const online = target !== "" && isPlayerOnline(playerEosid, target);

  return (
    <Modal
      open={backup !== null}
      onOpenChange={(o) => !o && !busy && onClose()}
      hideClose={busy}
      className="modal-wide"
      title="Restore Player Profile?"
      description={
        backup
          ? `Restoring ${playerName}'s character from ${formatDateTime(fromUnixSeconds(backup.created_at))} (Backed up from: ${origin} - ${backup.map_name ?? "Unknown"})`
          : undefined
      }
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label="Restore Profile" busyLabel="Restoring..." disabled={!targetProfile} onClick={() => void restore()} />
        </>
      }
    >
      {backup && (
        <div className="restore-body">
          <p>
            Player Status:{" "}
            {online ? (
              <span className="text-green">
                <span className="status-dot status-online pulse" aria-hidden /> Online
              </span>
            ) : (
              <span className="muted">Offline</span>
            )}
          </p>
          {online && (
            <div className="notice note-red" role="alert">
              <p className="note-title">
                <AlertTriangle size={14} aria-hidden /> Player Online Warning
              </p>
              <p className="small">
                This player is currently ONLINE on the target server. Restoring while the player is online may cause issues or data loss. It is
                strongly recommended to wait until the player is offline before restoring.
              </p>
            </div>
          )}
          <label className="field">
            <span>Restore to Server:</span>
            <select className="filter-select" value={target} disabled={busy} onChange={(e) => setTarget(e.target.value)}>
              {target === "" && <option value="">Select target server...</option>}
              {profiles.map((p) => (
                <option key={p.uuid} value={p.uuid}>
                  {p.name}
                  {p.uuid === backup.profile_uuid ? " (Original Server - Recommended)" : ""}
                </option>
              ))}
            </select>
          </label>
          {targetProfile && (
            <p className="small muted" data-testid="restore-destination">
              Destination: {targetProfile.name} → SavedArks/{backup.map_name || "CurrentMap"}/{backup.arkprofile_filename}
            </p>
          )}
          {exists && (
            <div className="notice note-amber">
              <p className="note-title">Profile File Exists</p>
              <p className="small">
                A profile file for this player already exists on the target server. Restoring this backup will overwrite the existing profile. A
                safety backup will be created automatically before restoration.
              </p>
            </div>
          )}
          {target !== "" && target !== backup.profile_uuid && (
            <div className="notice note-amber">
              <p className="note-title">Cross-Server Restore Warning</p>
              <p className="small">
                You are restoring to a different server than where this backup was created. It is heavily recommended to restore to the original
                server to avoid potential issues.
              </p>
            </div>
          )}
          <div className="notice note-amber">
            <p className="note-title">Important:</p>
            <ul className="small">
              <li>Make sure they haven't respawned a new character</li>
              <li>Current profile will be backed up first (safety net)</li>
              <li>The restore will go to the target server's current map</li>
            </ul>
          </div>
          <p>Do you want to continue?</p>
        </div>
      )}
    </Modal>
  );
}
