import { useCallback, useEffect, useRef, useState } from "react";
import { notifyError, notifySuccess } from "../../../controls/toast";
import type { PageProfile } from "../../../services/profile-record";
import { serverStatusService, type ServerStatusName } from "../../../services/server-status-service";
import { useMountedRef } from "../../../services/use-mounted";
import { call, errorText } from "../../../shell";
import { listChanged, type BackupInfo, type RestoreScope } from "./backup-rules";

export const CREATE_REFRESH_MS = 2_000;
export const AUTOMATED_REFRESH_MS = 3_000;
export const STATUS_REFRESH_MS = 3_000;
// The "Restoring" badge stays this long after the restore ends.
const RESTORING_BADGE_MS = 500;

export interface ServerBackups {
  backups: BackupInfo[];
  loading: boolean;
  creating: boolean;
  restoring: boolean;
  deleting: boolean;
  restoringFile: string | null;
  load: () => Promise<void>;
  softRefresh: () => Promise<void>;
  create: (description: string) => Promise<void>;
  restore: (backup: BackupInfo, scope: RestoreScope) => Promise<boolean>;
  remove: (backup: BackupInfo) => Promise<void>;
  open: (backup: BackupInfo) => Promise<void>;
}

// One profile's server backups and the calls on them; every call ends in a toast.
export function useServerBackups(profile: PageProfile | null): ServerBackups {
  const uuid = profile?.uuid ?? null;
  const installPath = profile?.installPath ?? profile?.install_path ?? "";
  const mounted = useMountedRef();
  const [backups, setBackups] = useState<BackupInfo[]>([]);
  const [loading, setLoading] = useState(false);
  const [creating, setCreating] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [restoringFile, setRestoringFile] = useState<string | null>(null);
  const shown = useRef<BackupInfo[]>([]);
  shown.current = backups;

  const load = useCallback(async () => {
    if (!uuid) return;
    setLoading(true);
    try {
      const rows = await call("list_server_backups", { profileUuid: uuid });
      if (mounted.current) setBackups(rows);
    } catch (e) {
      notifyError("load backups", e);
      if (mounted.current) setBackups([]);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [uuid, mounted]);

  const softRefresh = useCallback(async () => {
    if (!uuid) return;
    try {
      const rows = await call("list_server_backups", { profileUuid: uuid });
      if (mounted.current && listChanged(shown.current, rows)) setBackups(rows);
    } catch (e) {
      console.error("Backup list refresh failed:", e);
    }
  }, [uuid, mounted]);

  useEffect(() => {
    setBackups([]);
    void load();
  }, [load]);

  const create = useCallback(
    async (description: string) => {
      if (!uuid || !profile) return;
      setCreating(true);
      const trimmed = description.trim();
      try {
        const info = await call("create_server_backup", {
          request: { profile_uuid: uuid, profile_name: profile.name, install_path: installPath, ...(trimmed ? { description: trimmed } : {}) },
        });
        notifySuccess("Backup created successfully", `Backup "${info.display_name}" has been created (${info.size_formatted})`);
        await load();
      } catch (e) {
        notifyError("create backup", e);
        throw e;
      } finally {
        if (mounted.current) setCreating(false);
      }
    },
    [uuid, profile, installPath, load, mounted],
  );

  const restore = useCallback(
    async (backup: BackupInfo, scope: RestoreScope) => {
      if (!uuid) return false;
      setRestoring(true);
      setRestoringFile(backup.filename);
      try {
        await call("restore_server_backup", { profileUuid: uuid, backupFilename: backup.filename, installPath, restoreScope: scope });
        notifySuccess("Backup restored successfully", "Server has been restored from backup");
        await load();
        return true;
      } catch (e) {
        notifyError("restore backup", e);
        return false;
      } finally {
        if (mounted.current) setRestoring(false);
        setTimeout(() => mounted.current && setRestoringFile(null), RESTORING_BADGE_MS);
      }
    },
    [uuid, installPath, load, mounted],
  );

  const remove = useCallback(
    async (backup: BackupInfo) => {
      if (!uuid) return;
      setDeleting(true);
      try {
        await call("delete_server_backup", { profileUuid: uuid, backupFilename: backup.filename });
        notifySuccess("Backup deleted", "Backup has been deleted successfully");
        await load();
      } catch (e) {
        notifyError("delete backup", e);
        throw e;
      } finally {
        if (mounted.current) setDeleting(false);
      }
    },
    [uuid, load, mounted],
  );

  const open = useCallback(async (backup: BackupInfo) => {
    try {
      await call("open_backup_file", { filePath: backup.file_path });
      notifySuccess("Opening backup file", `Opening ${backup.filename}`);
    } catch (e) {
      notifyError("open backup file", errorText(e) || "Unknown error occurred");
    }
  }, []);

  return { backups, loading, creating, restoring, deleting, restoringFile, load, softRefresh, create, restore, remove, open };
}

// Calls `run` every `ms` while `active`.
export function useRepeat(active: boolean, ms: number, run: () => unknown): void {
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    if (!active) return;
    const t = setInterval(() => void latest.current(), ms);
    return () => clearInterval(t);
  }, [active, ms]);
}

// The server's status, read once, followed through its changes and asked again every 3 s.
export function useBackupServerStatus(trackingId: string | undefined): ServerStatusName {
  const [status, setStatus] = useState<ServerStatusName>("Offline");
  useEffect(() => {
    if (!trackingId) return;
    let live = true;
    void serverStatusService.getServerStatus(trackingId).then((s) => live && setStatus(s));
    let off: (() => void) | null = null;
    void serverStatusService
      .onServerStatusChange(trackingId, (e) => live && setStatus(e.new_status))
      .then((o) => (live ? (off = o) : o()))
      .catch((e: unknown) => console.error("Server status subscription failed:", e));
    const t = setInterval(() => {
      serverStatusService
        .refreshServerStatus(trackingId)
        .then((s) => live && typeof s === "string" && setStatus(s))
        .catch((e: unknown) => console.error("Server status refresh failed:", e));
    }, STATUS_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(t);
      off?.();
    };
  }, [trackingId]);
  return status;
}
