import { ChevronDown, ChevronRight, Database, Loader2, Plus, RefreshCw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { Modal } from "../../../controls/Modal";
import { OptionSelect } from "../../../controls/OptionSelect";
import { CurseForgeKeyDialog } from "../../../frame/settings/CurseForgeKeyDialog";
import { useAutoUpdate } from "../../../services/AutoUpdateProvider";
import { useServerStatus } from "../../../services/GlobalServerStatusProvider";
import { useProfileContext } from "../../../services/ProfileProvider";
import type { PageProfile } from "../../../services/profile-record";
import { useSettings } from "../../../services/SettingsProvider";
import { useUnsavedChanges } from "../../../services/UnsavedChangesProvider";
import { askQuestion, call, errorText, openExternal } from "../../../shell";
import { AddModsProgressDialog } from "./AddModsProgressDialog";
import { CopyModDialog } from "./CopyModDialog";
import { DeleteAllFilesDialog } from "./DeleteAllFilesDialog";
import { ModCacheDialog } from "./ModCacheDialog";
import { LIST_LABEL, deletePermission, idInputFilter, type AddOutcome, type AddProgress, type ModListKind, type ModRow, type Notice } from "./mod-lists";
import { ModTable, type ModRowActions } from "./ModTable";
import { RemoveModDialog } from "./RemoveModDialog";
import { useModLists } from "./use-mod-lists";
import "./mods.css";
import { SectionSyncButton } from "../sync/SectionSyncButton";

export const KEY_QUESTION = "Adding new mods requires a CurseForge API key. Open Settings now?";
const SERVER_OFFLINE = "Server must be offline to delete mod files.";

const EMPTY_TEXT: Record<ModListKind, [string, string]> = {
  active: ["No Active Mods", "Active mods are fully functional with all features enabled."],
  passive: ["No Passive Mods", "Passive mods load content but have their functionality disabled."],
};

function notify(n: Notice) {
  toast[n.kind](n.title, { description: n.description });
}

// The CurseForge key: read when the panel opens and after its dialog closes; asked for once per
// panel when it is missing.
function useCurseForgeKey() {
  const { getCurseForgeApiKey } = useSettings();
  const [present, setPresent] = useState<boolean | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const asked = useRef(false);
  const read = useCallback(async () => {
    try {
      setPresent((await getCurseForgeApiKey()).trim() !== "");
    } catch (e) {
      console.error("[MODS] could not read the CurseForge key:", e);
    }
  }, [getCurseForgeApiKey]);
  useEffect(() => {
    void read();
  }, [read]);
  useEffect(() => {
    if (present !== false || asked.current) return;
    asked.current = true;
    void askQuestion({ title: "CurseForge API Key Required", kind: "warning", message: KEY_QUESTION }).then((yes) => {
      if (yes) setDialogOpen(true);
    });
  }, [present]);
  const dialog = (
    <CurseForgeKeyDialog
      open={dialogOpen}
      onOpenChange={(o) => {
        setDialogOpen(o);
        if (!o) void read();
      }}
    />
  );
  return { missing: present === false, present: present === true, dialog };
}

function ListCard(props: {
  kind: ModListKind;
  rows: ModRow[];
  loading: boolean;
  header: ReactNode;
  table: ReactNode;
}) {
  const [title, hint] = EMPTY_TEXT[props.kind];
  return (
    <section className="mods-card" aria-labelledby={`mods-${props.kind}-title`} data-setting-id={props.kind === "active" ? "modIDs" : "passiveModIDs"}>
      <div className="mods-card-head">
        <h2 id={`mods-${props.kind}-title`}>{`${LIST_LABEL[props.kind]} Mods (${props.rows.length})`}</h2>
        <div className="mods-card-buttons">
          {props.header}
          <SectionSyncButton sectionId={props.kind === "active" ? "modIDs" : "passiveModIDs"} label={`${LIST_LABEL[props.kind]} Mods`} settingIds={[props.kind === "active" ? "modIDs" : "passiveModIDs"]} />
        </div>
      </div>
      {props.loading && props.rows.length === 0 ? (
        <div className="mods-skeletons" role="status" aria-label="Loading mods">
          {[0, 1, 2, 3, 4].map((i) => (
            <div key={i} className="mods-skeleton" />
          ))}
        </div>
      ) : props.rows.length === 0 ? (
        <div className="mods-empty">
          <p>{title}</p>
          <p className="muted small">{hint}</p>
        </div>
      ) : (
        props.table
      )}
    </section>
  );
}

function HelpTopic({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="mods-help-topic">
      <h3>{title}</h3>
      {children}
    </div>
  );
}

function ModHelp() {
  const [open, setOpen] = useState(false);
  return (
    <section className="mods-card mods-help">
      <button className="button button-ghost mods-help-toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />} Mod Information &amp; Help
      </button>
      {open && (
        <div className="mods-help-body">
          <HelpTopic title="Active vs Passive Mods">
            <p>
              <strong>Active Mods:</strong> Full functionality enabled. Players can interact with mod content.
            </p>
            <p>
              <strong>Passive Mods:</strong> Content loads but functionality is disabled. Useful for migration or testing.
            </p>
          </HelpTopic>
          <HelpTopic title="Adding Multiple Mods">
            <p>You can add multiple mods at once by separating mod IDs with commas:</p>
            <code>926259,1101570,1228625</code>
            <p>The mods are fetched together in one request.</p>
          </HelpTopic>
          <HelpTopic title="Development Mods (-dev)">
            <p>
              You can append <code>-dev</code> to a mod ID (or check the Dev box) to use unapproved mods from CurseForge. This is typically used by mod developers or for testing
              pre-release versions.
            </p>
            <code>926259-dev</code>
          </HelpTopic>
          <HelpTopic title="Finding Mod IDs">
            <ol>
              <li>Visit CurseForge and find your desired ARK: Reridore Ascended mod</li>
              <li>Look at the right and find the project ID.</li>
              <li>Copy the numeric ID</li>
            </ol>
          </HelpTopic>
          <HelpTopic title="Command Line Arguments">
            <p>The mod manager automatically updates your server&apos;s command line arguments:</p>
            <ul>
              <li>
                <code>-mods=</code> for active mods
              </li>
              <li>
                <code>-passivemods=</code> for passive mods
              </li>
            </ul>
          </HelpTopic>
        </div>
      )}
    </section>
  );
}

type AddRequest = { input: string; kind: ModListKind; run: (onProgress: (p: AddProgress) => void) => Promise<AddOutcome> };
type Pending<T> = { row: ModRow; kind: ModListKind } & T;

// The "Mods" tab: the server's active and passive mods, kept in the page's launch arguments.
export function ModsPanel({ profile }: { profile: PageProfile }) {
  const lists = useModLists(profile);
  const key = useCurseForgeKey();
  const { settings: autoUpdate } = useAutoUpdate();
  const { profiles } = useProfileContext();
  const { hasUnsavedChanges } = useUnsavedChanges();
  const installPath = profile.installPath ?? profile.install_path ?? "";
  const trackingId = profile.trackingId ?? profile.tracking_id ?? "";
  const { status } = useServerStatus(trackingId || undefined);
  const permission = deletePermission(trackingId, status);
  const permitted = useRef(permission.allowed);
  permitted.current = permission.allowed;

  const [input, setInput] = useState("");
  const [target, setTarget] = useState<ModListKind>("active");
  const [addRequest, setAddRequest] = useState<AddRequest | null>(null);
  const [cacheFor, setCacheFor] = useState<ModListKind | null>(null);
  const [refreshingAll, setRefreshingAll] = useState(false);
  const [refreshing, setRefreshing] = useState<ReadonlySet<string>>(new Set());
  const [deleting, setDeleting] = useState(false);
  const [removeAllFor, setRemoveAllFor] = useState<ModListKind | null>(null);
  const [deleteAllFor, setDeleteAllFor] = useState<ModListKind | null>(null);
  const [deleteOne, setDeleteOne] = useState<Pending<object> | null>(null);
  const [copyOf, setCopyOf] = useState<Pending<object> | null>(null);
  const [removeOf, setRemoveOf] = useState<Pending<object> | null>(null);

  const adding = addRequest !== null;
  // Mods fetched while the key was missing are asked for again once it is set.
  const keyWasMissing = useRef(false);
  const { refetchPlaceholders } = lists;
  useEffect(() => {
    if (key.missing) keyWasMissing.current = true;
    else if (key.present && keyWasMissing.current) {
      keyWasMissing.current = false;
      refetchPlaceholders();
    }
  }, [key.missing, key.present, refetchPlaceholders]);
  const refreshOffered = !autoUpdate.mod_updates_enabled;
  const otherProfiles = profiles.filter((p) => p.uuid !== profile.uuid);
  const copyBlocked = otherProfiles.length === 0 ? "No other profiles available" : hasUnsavedChanges ? "Save or discard changes before copying" : null;

  const startAdd = () => {
    const text = input.trim();
    if (!text || adding || key.missing) return;
    const kind = target;
    setAddRequest({
      input: text,
      kind,
      run: async (onProgress) => {
        const r = await lists.add(text, kind, onProgress);
        if (r.added.length > 0) setInput("");
        return r.outcome;
      },
    });
  };

  // Every deletion first checks that the server is stopped.
  const refuseUnlessPermitted = () => {
    if (permitted.current) return false;
    toast.error(SERVER_OFFLINE, { description: permission.reason ?? undefined });
    return true;
  };
  const deleteFiles = useCallback(
    async (modId: string) => Boolean(await call("delete_mod_files", { installPath, modId, trackingId })),
    [installPath, trackingId],
  );

  const refreshOne = async (row: ModRow) => {
    setRefreshing((s) => new Set(s).add(row.mod_id));
    try {
      lists.storeMods([await call("refresh_mod_data", { modId: row.mod_id })]);
    } catch (e) {
      console.error("[MODS] refresh failed:", e);
    } finally {
      setRefreshing((s) => {
        const n = new Set(s);
        n.delete(row.mod_id);
        return n;
      });
    }
  };
  const refreshAll = async () => {
    setRefreshingAll(true);
    try {
      const ids = [...new Set([...lists.active, ...lists.passive].map((r) => r.mod_id))];
      lists.storeMods((await call("refresh_all_mods_data", { modIds: ids })) ?? []);
      toast.success("Mod data refreshed", { description: "Successfully updated mod information from CurseForge" });
    } catch (e) {
      toast.error("Failed to refresh mod data", { description: errorText(e) || "Unknown error occurred" });
    } finally {
      setRefreshingAll(false);
    }
  };

  const confirmDeleteOne = async () => {
    if (!deleteOne) return;
    if (refuseUnlessPermitted()) return;
    try {
      await deleteFiles(deleteOne.row.mod_id);
      toast.success("Mod files deleted", { description: "Successfully deleted mod files from disk" });
    } catch (e) {
      toast.error("Failed to delete mod files", { description: errorText(e) });
    }
  };

  // The current profile's share of a removal from profiles: its own list edit, with its files first
  // when asked.
  const removeHere = useCallback(
    async (row: ModRow, withFiles: boolean) => {
      if (!withFiles) {
        lists.remove(row.mod_id);
        toast.success("Mod removed", { description: `${row.name} was removed from this profile. Remember to save changes.` });
        return;
      }
      if (!permitted.current) {
        toast.error(SERVER_OFFLINE, { description: permission.reason ?? undefined });
        throw new Error(permission.reason ?? SERVER_OFFLINE);
      }
      try {
        await deleteFiles(row.mod_id);
        lists.remove(row.mod_id);
        toast.success("Mod removed and files deleted", { description: "Successfully removed the mod and deleted its files from disk" });
      } catch (e) {
        toast.error("Failed to remove mod and delete files", { description: errorText(e) });
        throw e;
      }
    },
    [lists, deleteFiles, permission.reason],
  );

  const removeAll = async (kind: ModListKind, withFiles: boolean) => {
    const lower = kind;
    if (!withFiles) {
      try {
        lists.removeAll(kind);
        toast.success("All mods removed", { description: `Successfully removed all ${lower} mods from config` });
      } catch (e) {
        toast.error("Failed to remove mods", { description: errorText(e) });
      }
      return;
    }
    if (refuseUnlessPermitted()) return;
    setDeleting(true);
    try {
      const rows = kind === "active" ? lists.active : lists.passive;
      await call("delete_multiple_mod_files", { installPath, modIds: rows.map((r) => r.mod_id), trackingId });
      lists.removeAll(kind);
      toast.success("All mods removed and files deleted", { description: `Successfully removed all ${lower} mods and deleted their files from disk` });
    } catch (e) {
      toast.error("Failed to remove mods and delete files", { description: errorText(e) });
    } finally {
      setDeleting(false);
    }
  };

  const actions = (kind: ModListKind): ModRowActions => ({
    kind,
    moving: lists.moving,
    leaving: lists.leaving,
    refreshOffered,
    refreshing,
    copyBlocked,
    deletionOffered: true,
    deletionBlocked: permission.reason,
    onMove: (row) => lists.move(row, kind),
    onShift: (row, d) => lists.shift(row, kind, d),
    onDev: (row, dev) => lists.setDev(row, kind, dev),
    onRefresh: (row) => void refreshOne(row),
    onCopy: (row) => setCopyOf({ row, kind }),
    onOpenPage: (row) => row.website_url && void openExternal(row.website_url),
    onRemove: (row) => setRemoveOf({ row, kind }),
    onDeleteFiles: (row) => {
      if (!refuseUnlessPermitted()) setDeleteOne({ row, kind });
    },
  });

  const header = (kind: ModListKind, rows: ModRow[]) => {
    const deleteDisabled = lists.loading || deleting || !permission.allowed;
    return (
      <>
        <button className="button button-ghost button-small" disabled={lists.loading} onClick={() => setCacheFor(kind)}>
          <Database size={14} /> Mod Cache Database
        </button>
        {refreshOffered && rows.length > 0 && (
          <button className="button button-ghost button-small" disabled={refreshingAll} onClick={() => void refreshAll()}>
            <RefreshCw size={14} className={refreshingAll ? "spin" : undefined} /> Refresh All
          </button>
        )}
        {rows.length > 0 && (
          <>
            <button className="button button-ghost button-small text-red" disabled={lists.loading || deleting} onClick={() => setRemoveAllFor(kind)}>
              Remove All
            </button>
            <button
              className="button button-destructive button-small"
              disabled={deleteDisabled}
              title={permission.reason ?? undefined}
              onClick={() => {
                if (!refuseUnlessPermitted()) setDeleteAllFor(kind);
              }}
            >
              <Trash2 size={14} /> Delete All Files
            </button>
          </>
        )}
      </>
    );
  };

  const list = (kind: ModListKind) => {
    const rows = kind === "active" ? lists.active : lists.passive;
    return <ListCard kind={kind} rows={rows} loading={lists.loading || !lists.ready} header={header(kind, rows)} table={<ModTable rows={rows} actions={actions(kind)} />} />;
  };

  const inputLocked = adding || key.missing;
  return (
    <div className="mods-panel" data-testid="mods-panel">
      <section className="mods-card" aria-labelledby="mods-add-title">
        <h2 id="mods-add-title">Add Mods</h2>
        <div className="mods-add-row">
          <label className="mods-add-field">
            <span className="field-label">CurseForge Mod ID(s)</span>
            <input
              className="input"
              value={input}
              disabled={inputLocked}
              placeholder="Enter mod ID(s) (e.g., 926259 or 926259,1101570,1228625)"
              onChange={(e) => setInput(idInputFilter(e.target.value))}
              onKeyDown={(e) => {
                if (e.key === "Enter") startAdd();
              }}
            />
          </label>
          <div className="mods-add-target">
            <span className="field-label">Add to</span>
            <OptionSelect
              label="Add to"
              placeholder="Select target"
              disabled={inputLocked}
              options={[
                ["active", "Active"],
                ["passive", "Passive"],
              ]}
              value={target}
              onChange={(v) => setTarget(v as ModListKind)}
            />
          </div>
          <button className="button" data-testid="mods-add" disabled={input.trim() === "" || inputLocked} onClick={startAdd}>
            {adding ? <Loader2 size={14} className="spin" /> : <Plus size={14} />} Add
          </button>
        </div>
        <p className="muted small">Enter single mod ID or multiple IDs separated by commas.</p>
      </section>
      {list("active")}
      {list("passive")}
      <ModHelp />

      <AddModsProgressDialog request={addRequest} onForceAdd={(id) => (addRequest ? lists.forceAdd(id, addRequest.kind) : false)} onClose={() => setAddRequest(null)} />
      <ModCacheDialog
        kind={cacheFor}
        known={lists.knownEntries}
        onAdd={async (ids, kind) => {
          await lists.add(ids, kind);
        }}
        onClose={() => setCacheFor(null)}
      />
      <RemoveAllDialog kind={removeAllFor} deletionPermitted={permission.allowed} onRemove={removeAll} onClose={() => setRemoveAllFor(null)} />
      <DeleteAllFilesDialog
        kind={deleteAllFor}
        rows={deleteAllFor === "passive" ? lists.passive : lists.active}
        deleteOne={(row) => deleteFiles(row.mod_id)}
        mayDelete={() => !refuseUnlessPermitted()}
        onNotice={notify}
        onClose={() => setDeleteAllFor(null)}
      />
      <ConfirmDialog
        open={deleteOne !== null}
        onOpenChange={(o) => !o && setDeleteOne(null)}
        destructive
        title="Delete Mod Files"
        description={`Are you sure you want to delete the mod files for "${deleteOne?.row.name ?? ""}" from disk? This will permanently delete the mod folder from disk. This action cannot be undone.`}
        actionLabel="Delete Files"
        busyLabel="Deleting..."
        onConfirm={confirmDeleteOne}
      />
      {copyOf && <CopyModDialog profile={profile} others={otherProfiles} row={copyOf.row} kind={copyOf.kind} onClose={() => setCopyOf(null)} />}
      {removeOf && (
        <RemoveModDialog
          profile={profile}
          others={otherProfiles}
          row={removeOf.row}
          kind={removeOf.kind}
          deletion={permission}
          removeHere={removeHere}
          onClose={() => setRemoveOf(null)}
        />
      )}
      {key.dialog}
    </div>
  );
}

function RemoveAllDialog(props: { kind: ModListKind | null; deletionPermitted: boolean; onRemove: (kind: ModListKind, withFiles: boolean) => Promise<void>; onClose: () => void }) {
  const [busy, setBusy] = useState<"plain" | "files" | null>(null);
  const label = props.kind ? LIST_LABEL[props.kind] : "";
  const run = async (withFiles: boolean) => {
    if (!props.kind) return;
    setBusy(withFiles ? "files" : "plain");
    try {
      await props.onRemove(props.kind, withFiles);
    } finally {
      setBusy(null);
      props.onClose();
    }
  };
  return (
    <Modal
      open={props.kind !== null}
      onOpenChange={(o) => !o && busy === null && props.onClose()}
      hideClose={busy !== null}
      title={`Remove All ${label} Mods`}
      description={`Are you sure you want to remove all ${label.toLowerCase()} mods from this server profile? You can either remove them from the configuration only or remove them and delete their files from disk.`}
      footer={
        <>
          <button className="button button-ghost" disabled={busy !== null} onClick={props.onClose}>
            Cancel
          </button>
          <button className="button button-destructive" disabled={busy !== null} onClick={() => void run(false)}>
            {busy === "plain" ? "Removing..." : "Remove All"}
          </button>
          {props.deletionPermitted && (
            <button className="button button-destructive" disabled={busy !== null} onClick={() => void run(true)}>
              {busy === "files" ? "Removing & Deleting..." : "Remove All & Delete Files"}
            </button>
          )}
        </>
      }
    />
  );
}
