import { ArrowDownToLine, ArrowUpToLine, FolderOpen, Loader2, Plus, RefreshCw, RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { useLineWindow } from "../../../controls/line-window";
import { useAutomatedBackup } from "../../../services/AutomatedBackupProvider";
import type { PageProfile } from "../../../services/profile-record";
import {
  automatedStatusText,
  BACKUP_ROW_OVERSCAN,
  BACKUP_ROW_PX,
  backupProgress,
  createdText,
  rowActions,
  rowBadge,
  scheduleText,
  type BackupInfo,
  type RestoreScope,
} from "./backup-rules";
import { CreateBackupDialog, RestoreBackupDialog } from "./BackupDialogs";
import { AUTOMATED_REFRESH_MS, CREATE_REFRESH_MS, useBackupServerStatus, useRepeat, useServerBackups } from "./useServerBackups";
import "./backups.css";
import { counted } from "../../../controls/counted";

const SCOPE_BADGES = ["Config Files", "Game Settings", "World Data", "Command Line Args"];

function AutomatedBackupsCard() {
  const { settings, backupStatus: status, isLoading, getTimeUntilNextBackup, getNextBackupTime } = useAutomatedBackup();
  const next = getNextBackupTime();
  const counting = settings.enabled && settings.is_running && !status.isBackingUp;
  const progress = Math.round(backupProgress(settings, status, new Date()));
  return (
    <section className="backup-card" aria-labelledby="automated-backups-title" data-testid="automated-backups">
      <h2 id="automated-backups-title" className="backup-card-title">
        Automated Backups
      </h2>
      {isLoading ? (
        <p className="muted">Loading automated backup status...</p>
      ) : (
        <dl className="backup-facts">
          <div>
            <dt>Status:</dt>
            <dd data-testid="automated-status">{automatedStatusText(settings, status)}</dd>
          </div>
          {settings.enabled && (
            <div>
              <dt>Schedule:</dt>
              <dd>{scheduleText(settings)}</dd>
            </div>
          )}
          {status.isBackingUp && (
            <div>
              <dt>Current Backup:</dt>
              <dd>{status.currentProfileName}</dd>
            </div>
          )}
          {status.lastBackupTime && (
            <div>
              <dt>Last Backup:</dt>
              <dd>{status.lastBackupTime.toLocaleString()}</dd>
            </div>
          )}
          {counting && (
            <div>
              <dt>Next Backup In:</dt>
              <dd data-testid="next-backup-in">
                {getTimeUntilNextBackup()}
                {next && <span className="muted"> at {next.toLocaleString()}</span>}
              </dd>
            </div>
          )}
        </dl>
      )}
      {!isLoading && counting && (
        <div className="backup-progress-block">
          <div className="backup-progress" role="progressbar" aria-label="Progress to the next backup" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
            <div className="backup-progress-fill" style={{ width: `${progress}%` }} />
          </div>
          <div className="backup-progress-legend small muted">
            <span>Last backup</span>
            <span>{progress}% until next</span>
            <span>Next backup</span>
          </div>
        </div>
      )}
      {!isLoading && status.isBackingUp && (
        <div className="notice notice-blue small" role="status">
          <Loader2 size={14} className="spin" aria-hidden /> Backup in progress... Currently backing up: {status.currentProfileName}
        </div>
      )}
    </section>
  );
}

function BackupRow({
  backup,
  index,
  badge,
  actions,
  onOpen,
  onRestore,
  onDelete,
}: {
  backup: BackupInfo;
  index: number;
  badge: string | null;
  actions: ReturnType<typeof rowActions>;
  onOpen: () => void;
  onRestore: () => void;
  onDelete: () => void;
}) {
  return (
    <tr className="backup-row" style={{ height: BACKUP_ROW_PX }} data-testid="backup-row" data-index={index}>
      <td>
        <span className="backup-name">{backup.display_name}</span>
        {badge && <span className={`badge ${badge === "Latest" ? "badge-green" : "badge-yellow"}`}>{badge}</span>}
        {backup.description?.trim() && (
          <span className="backup-description-text small muted" data-testid="backup-description" title={backup.description}>
            {backup.description}
          </span>
        )}
      </td>
      <td>{createdText(backup.created_at)}</td>
      <td>{backup.size_formatted}</td>
      <td>
        <div className="backup-actions">
          <button type="button" className="icon-button" title="Open backup ZIP file" aria-label="Open backup ZIP file" disabled={!actions.open} onClick={onOpen}>
            <FolderOpen size={14} aria-hidden />
          </button>
          <button type="button" className="icon-button" title={actions.restoreHint} aria-label={actions.restoreHint} disabled={!actions.restore} onClick={onRestore}>
            <RotateCcw size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-button"
            title="Delete this backup permanently"
            aria-label="Delete this backup permanently"
            disabled={!actions.remove}
            onClick={onDelete}
          >
            <Trash2 size={14} aria-hidden />
          </button>
        </div>
      </td>
    </tr>
  );
}

function BackupList({ backups, rowFor }: { backups: BackupInfo[]; rowFor: (b: BackupInfo, i: number) => ReactNode }) {
  const { ref, onScroll, first, end } = useLineWindow(backups.length, { rowPx: BACKUP_ROW_PX, overscan: BACKUP_ROW_OVERSCAN, follow: false });
  useEffect(() => {
    if (ref.current) ref.current.scrollTop = 0;
  }, [backups.length, ref]);
  const scroll = (top: boolean) => {
    const el = ref.current;
    if (el) el.scrollTop = top ? 0 : el.scrollHeight;
  };
  return (
    <>
      <div className="backup-list-head">
        <span className="small muted">{counted(backups.length, "backup")} total</span>
        <span className="backup-list-jumps">
          <button type="button" className="button button-ghost button-small" onClick={() => scroll(true)}>
            <ArrowUpToLine size={14} aria-hidden /> Top
          </button>
          <button type="button" className="button button-ghost button-small" onClick={() => scroll(false)}>
            <ArrowDownToLine size={14} aria-hidden /> Bottom
          </button>
        </span>
      </div>
      <div className="backup-scroll" ref={ref} onScroll={onScroll} data-testid="backup-scroll" tabIndex={-1}>
        <table className="backup-table">
          <colgroup>
            <col style={{ width: "35%" }} />
            <col style={{ width: "25%" }} />
            <col style={{ width: "15%" }} />
            <col style={{ width: "25%" }} />
          </colgroup>
          <thead>
            <tr>
              <th scope="col">Backup Name</th>
              <th scope="col">Created</th>
              <th scope="col">Size</th>
              <th scope="col">Actions</th>
            </tr>
          </thead>
          <tbody>
            {first > 0 && <tr aria-hidden="true" style={{ height: first * BACKUP_ROW_PX }} />}
            {backups.slice(first, end).map((b, k) => rowFor(b, first + k))}
            {end < backups.length && <tr aria-hidden="true" style={{ height: (backups.length - end) * BACKUP_ROW_PX }} />}
          </tbody>
        </table>
      </div>
    </>
  );
}

// The Backup tab: one profile's server backups, made, restored, deleted and opened by hand, and
// the state of the automated backup service.
export function BackupPanel({ profile, reloadAll }: { profile: PageProfile | null; reloadAll: () => Promise<void> }) {
  const ops = useServerBackups(profile);
  const { backupStatus } = useAutomatedBackup();
  const serverStatus = useBackupServerStatus(profile ? (profile.trackingId ?? profile.tracking_id) : undefined);
  const [createOpen, setCreateOpen] = useState(false);
  const [description, setDescription] = useState("");
  const [restoreOf, setRestoreOf] = useState<BackupInfo | null>(null);
  const [deleteOf, setDeleteOf] = useState<BackupInfo | null>(null);
  const [scope, setScope] = useState<RestoreScope>("all");
  const automatedBackingUp = backupStatus.isBackingUp;
  const automatedThisProfile = automatedBackingUp && !!profile && backupStatus.currentProfileUuid === profile.uuid;

  useRepeat(ops.creating, CREATE_REFRESH_MS, ops.softRefresh);
  useRepeat(automatedThisProfile, AUTOMATED_REFRESH_MS, ops.softRefresh);

  if (!profile) return <p className="muted">No profile selected</p>;

  const actions = rowActions({ creating: ops.creating, restoring: ops.restoring, deleting: ops.deleting, automatedBackingUp, serverStatus });
  const now = Date.now();

  const create = () => {
    setCreateOpen(false);
    ops
      .create(description)
      .then(() => setDescription(""))
      .catch(() => undefined);
  };
  const restore = async () => {
    if (!restoreOf) return;
    const done = await ops.restore(restoreOf, scope);
    if (done) await reloadAll().catch((e: unknown) => console.error("Reload after restore failed:", e));
  };

  return (
    <div className="backup-panel" data-testid="backup-panel">
      <section className="backup-card" aria-labelledby="backup-restore-title">
        <div className="backup-card-head">
          <div>
            <h2 id="backup-restore-title" className="backup-card-title">
              Backup &amp; Restore
            </h2>
            <p className="muted small">
              Create comprehensive backups of your server configuration and saved data. Backups include all configuration files and SavedArks data.
            </p>
            <div className="badges">
              {SCOPE_BADGES.map((b) => (
                <span key={b} className="badge badge-grey">
                  {b}
                </span>
              ))}
            </div>
          </div>
          <div className="backup-card-buttons">
            <button type="button" className="button" disabled={ops.creating || automatedBackingUp} onClick={() => setCreateOpen(true)}>
              {ops.creating ? <Loader2 size={14} className="spin" aria-hidden /> : <Plus size={14} aria-hidden />} Create Backup
            </button>
            <button type="button" className="icon-button" title="Refresh backup list" aria-label="Refresh backup list" disabled={ops.loading} onClick={() => void ops.load()}>
              <RefreshCw size={14} aria-hidden className={ops.loading ? "spin" : undefined} />
            </button>
          </div>
        </div>
      </section>

      <AutomatedBackupsCard />

      <section className="backup-card" aria-labelledby="available-backups-title">
        <div className="backup-card-head">
          <h2 id="available-backups-title" className="backup-card-title">
            Available Backups
          </h2>
          <span className="badge badge-grey" data-testid="backup-count">
            {counted(ops.backups.length, "backup")}
          </span>
        </div>
        {ops.loading && ops.backups.length === 0 ? (
          <p className="muted">Loading backups...</p>
        ) : ops.backups.length === 0 ? (
          <div className="backup-empty">
            <p>No backups found</p>
            <p className="muted small">Create your first backup to get started</p>
          </div>
        ) : (
          <BackupList
            backups={ops.backups}
            rowFor={(b, i) => (
              <BackupRow
                key={b.filename}
                backup={b}
                index={i}
                badge={rowBadge(i, b, ops.restoringFile, ops.creating, now)}
                actions={actions}
                onOpen={() => void ops.open(b)}
                onRestore={() => setRestoreOf(b)}
                onDelete={() => setDeleteOf(b)}
              />
            )}
          />
        )}
      </section>

      <CreateBackupDialog open={createOpen} onOpenChange={setCreateOpen} description={description} onDescription={setDescription} onCreate={create} creating={ops.creating} />
      <RestoreBackupDialog backup={restoreOf} onClose={() => setRestoreOf(null)} scope={scope} onScope={setScope} onRestore={restore} />
      <ConfirmDialog
        open={deleteOf !== null}
        onOpenChange={(o) => !o && setDeleteOf(null)}
        title="Delete Backup"
        description={`Are you sure you want to delete the backup "${deleteOf?.display_name ?? ""}"? This action cannot be undone.`}
        actionLabel="Delete Backup"
        busyLabel="Deleting..."
        destructive
        onConfirm={async () => {
          if (deleteOf) await ops.remove(deleteOf).catch(() => undefined);
        }}
      />
    </div>
  );
}
