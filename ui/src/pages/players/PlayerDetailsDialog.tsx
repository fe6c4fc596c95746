import { ChevronDown, ChevronRight, Crown, Shield, Trash2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { formatDateTime, fromUnixSeconds } from "../../controls/formats";
import { Modal } from "../../controls/Modal";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { useVirtualCards } from "../../controls/virtual-cards";
import { usePlayer } from "../../services/PlayerProvider";
import { parseAuditNotes, parseTribeMembers, type PlayerServerData, type StoredPlayer } from "../../services/players";
import { appendNote } from "./notes-save";
import { SearchInput, SkeletonRows } from "../../controls/list-card";
import { FieldCopy, RelativeTime } from "./parts";
import { filterNotes, isVisibleNote, lastSeenOf, noteKind, noteServers, type NoteType, type StoredNote } from "./player-rules";

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

interface Member {
  name?: string;
  player_data_id?: number | string;
}

function TribeMembers({ row }: { row: PlayerServerData }) {
  const [open, setOpen] = useState(false);
  const members = parseTribeMembers(row.tribe_members as string | null) as Member[];
  if (members.length === 0) return null;
  const owner = row.tribe_owner_data_id;
  const count = num(row.tribe_member_count) ?? members.length;
  return (
    <div className="tribe-members">
      <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />} Tribe Members ({count})
      </button>
      {open && (
        <ul>
          {members.map((m, i) => {
            const self = m.player_data_id !== undefined && String(m.player_data_id) === String(row.player_data_id);
            return (
              <li key={i} className={self ? "member-self" : undefined}>
                {owner !== null && owner !== undefined && String(m.player_data_id) === String(owner) && <Crown size={12} aria-label="Tribe Owner" />}
                <span>{m.name ?? ""}</span>
                {self && <span className="muted small"> (current player)</span>}
                {m.player_data_id !== undefined && (
                  <span className="mono small">
                    {String(m.player_data_id)} <FieldCopy text={String(m.player_data_id)} label="Member ID" />
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function Line({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="data-line">
      <span className="muted">{label}</span>
      <span>{children}</span>
    </div>
  );
}

function ServerBlock({ row, open, onToggle, online, onRemoved }: { row: PlayerServerData; open: boolean; onToggle: () => void; online: boolean; onRemoved: () => void }) {
  const { deletePlayerServerData } = usePlayer();
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const level = num(row.level);
  const tribeId = num(row.tribe_id);
  const inTribe = tribeId !== null && tribeId !== 0;
  const owner = row.is_tribe_owner === true;
  const admin = row.is_tribe_admin === true;
  const total = num(row.total_engram_points);
  const dataId = row.player_data_id;
  const ownerId = row.tribe_owner_data_id;
  const lastSeen = num(row.last_seen);
  const firstSeen = num(row.first_seen);

  const remove = async () => {
    setBusy(true);
    const ok = await deletePlayerServerData(row.id);
    setBusy(false);
    setConfirming(false);
    if (ok) {
      toast.success(`Removed data for ${row.server_name}`);
      onRemoved();
    } else toast.error("Failed to remove server data");
  };

  return (
    <div className="server-block" data-testid="server-block">
      <div className="server-block-head">
        <button type="button" className="server-block-toggle" aria-expanded={open} onClick={onToggle}>
          {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
          <strong>{row.server_name}</strong>
          {online && <span className="badge badge-green">Online</span>}
          {row.is_admin === true && <span className="badge badge-orange">Admin</span>}
          {level !== null && <span className="badge badge-neutral">Lv. {level}</span>}
        </button>
        {lastSeen !== null && (
          <span className="muted small">
            Last seen: <RelativeTime unixSeconds={lastSeen} />
          </span>
        )}
        {confirming ? (
          <>
            <button type="button" className="button button-small button-destructive" disabled={busy} onClick={() => void remove()}>
              Confirm
            </button>
            <button type="button" className="button button-small button-ghost" disabled={busy} onClick={() => setConfirming(false)}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className="icon-button" title="Remove server data" aria-label={`Remove server data of ${row.server_name}`} onClick={() => setConfirming(true)}>
            <Trash2 size={14} aria-hidden />
          </button>
        )}
      </div>
      {open && (
        <div className="server-block-body">
          <div className="tiles">
            {level !== null && (
              <div className="tile">
                <span className="tile-label">Level</span>
                <span className="tile-value">{level}</span>
              </div>
            )}
            <div className="tile">
              <span className="tile-label">Tribe</span>
              <span className="tile-value">
                {inTribe ? String(row.tribe_name ?? "n/a") : "n/a"}
                {inTribe && owner && <Crown size={12} aria-label="Tribe Owner" role="img" />}
                {inTribe && admin && !owner && <Shield size={12} aria-label="Tribe Admin" role="img" />}
              </span>
            </div>
            <div className="tile">
              <span className="tile-label">Tribe Member Count</span>
              <span className="tile-value">{inTribe ? (num(row.tribe_member_count) ?? 0) : "n/a"}</span>
            </div>
          </div>
          {dataId !== null && dataId !== undefined && (
            <Line label="Player Data ID">
              <span className="mono">{String(dataId)}</span> <FieldCopy text={String(dataId)} label="Player Data ID" />
            </Line>
          )}
          <Line label="Tribe ID">
            {inTribe ? (
              <>
                <span className="mono">{tribeId}</span> <FieldCopy text={String(tribeId)} label="Tribe ID" />
              </>
            ) : (
              "n/a"
            )}
          </Line>
          <Line label="Tribe Owner ID">
            {inTribe && ownerId !== null && ownerId !== undefined ? (
              <>
                <span className="mono">{String(ownerId)}</span> <FieldCopy text={String(ownerId)} label="Tribe Owner ID" />
              </>
            ) : (
              "n/a"
            )}
          </Line>
          <Line label="Tribe Role">{inTribe ? (owner ? "Owner" : admin ? "Admin" : "Member") : "n/a"}</Line>
          {total !== null && (
            <Line label="Engram Points">
              {num(row.free_engram_points) ?? 0} / {total}
            </Line>
          )}
          {firstSeen !== null && <Line label="First Seen (Server)">{formatDateTime(fromUnixSeconds(firstSeen))}</Line>}
          <TribeMembers row={row} />
        </div>
      )}
    </div>
  );
}

function NotesList({ notes, visible }: { notes: StoredNote[]; visible: boolean }) {
  const v = useVirtualCards(notes.length, 80, 5, (i) => `${notes[i].timestamp}-${i}`);
  const { remeasure } = v;
  useEffect(() => {
    if (visible) remeasure();
  }, [visible, remeasure]);
  return (
    <div className="notes-scroll" ref={v.box} onScroll={v.onScroll} data-testid="notes-list" tabIndex={0} role="region" aria-label="Audit notes">
      <div style={{ height: v.total, position: "relative" }}>
        {notes.slice(v.first, v.end).map((n, k) => {
          const i = v.first + k;
          const kind = noteKind(n);
          return (
            <div
              key={`${n.timestamp}-${i}`}
              ref={v.measure}
              data-card-key={`${n.timestamp}-${i}`}
              className={`note-card note-${kind.tone}`}
              style={{ position: "absolute", top: v.offsets[i], left: 0, right: 0 }}
              data-testid="note-card"
            >
              <div className="note-card-head">
                <span className="small muted">{formatDateTime(fromUnixSeconds(n.timestamp))}</span>
                {n.server_name && <span className="badge badge-neutral">{n.server_name}</span>}
                <span className={`badge badge-${kind.tone === "neutral" ? "blue" : kind.tone}`}>{kind.caption}</span>
              </div>
              <p className="note-text">{n.note}</p>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export function PlayerDetailsDialog({ player, onClose }: { player: StoredPlayer | null; onClose: () => void }) {
  const { isPlayerOnline, isPlayerOnlineAnywhere, getPlayerServerData, updatePlayerAuditNotes } = usePlayer();
  const [tab, setTab] = useState("server");
  const [rows, setRows] = useState<PlayerServerData[]>([]);
  const [loadingRows, setLoadingRows] = useState(false);
  const [openRows, setOpenRows] = useState<Set<number>>(new Set());
  const [notes, setNotes] = useState<StoredNote[]>([]);
  const [noteSearch, setNoteSearch] = useState("");
  const [noteServer, setNoteServer] = useState("all");
  const [noteType, setNoteType] = useState<NoteType>("all");
  const [newNote, setNewNote] = useState("");
  const [adding, setAdding] = useState(false);

  useEffect(() => {
    if (!player) return;
    let live = true;
    setTab("server");
    setNoteSearch("");
    setNoteServer("all");
    setNoteType("all");
    setNewNote("");
    setNotes(parseAuditNotes(player.audit_notes) as StoredNote[]);
    setRows([]);
    setLoadingRows(true);
    void getPlayerServerData(player.eosid).then((r) => {
      if (!live) return;
      setRows(r);
      setOpenRows(new Set(r.length > 0 ? [r[0].id] : []));
      setLoadingRows(false);
    });
    return () => {
      live = false;
    };
    // A reload of the stored list hands a new row object for the same player: only another player reopens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [player?.id, player?.eosid, getPlayerServerData]);

  const visible = useMemo(() => notes.filter(isVisibleNote), [notes]);
  const servers = useMemo(() => noteServers(visible), [visible]);
  const shownNotes = useMemo(() => filterNotes(visible, noteSearch, noteServer, noteType), [visible, noteSearch, noteServer, noteType]);

  const add = async () => {
    if (!player) return;
    setAdding(true);
    try {
      setNotes(await appendNote(player, newNote, updatePlayerAuditNotes));
      setNewNote("");
      toast.success("Audit note added successfully");
    } catch (e) {
      console.error("Failed to add audit note:", e);
      toast.error("Failed to add audit note");
    } finally {
      setAdding(false);
    }
  };

  const online = player ? isPlayerOnlineAnywhere(player.eosid) : false;
  const lastSeen = player ? lastSeenOf(player, rows) : 0;

  return (
    <Modal
      open={player !== null}
      onOpenChange={(o) => !o && !adding && onClose()}
      className="modal-wide player-details"
      title={
        <span className="title-with-icon">
          {player?.name || player?.account_name || "Unknown Player"} {online && <span className="badge badge-green">Online</span>}
        </span>
      }
      description={
        player && (
          <span className="details-description">
            {player.account_name && <span>Account: {player.account_name}</span>}
            <span>
              <span className="mono">{player.eosid}</span> <FieldCopy text={player.eosid} label="EOSID" />
            </span>
            <span>First seen: {formatDateTime(fromUnixSeconds(player.first_seen))}</span>
            <span>
              Last seen: <RelativeTime unixSeconds={lastSeen} />
            </span>
          </span>
        )
      }
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={adding} onClick={onClose}>
            Close
          </button>
          {tab === "notes" && <BusyButton busy={adding} label="Add Note" busyLabel="Adding..." disabled={newNote.trim().length === 0} onClick={() => void add()} />}
        </>
      }
    >
      <Tabs
        label="Player details"
        idPrefix="player-details"
        value={tab}
        onChange={setTab}
        items={[
          { value: "server", label: <>Server Data {rows.length > 0 && <span className="badge badge-neutral">{rows.length}</span>}</> },
          { value: "notes", label: <>Audit Notes {visible.length > 0 && <span className="badge badge-neutral">{visible.length}</span>}</> },
        ]}
      />
      {tab === "server" && (
        <TabPanel idPrefix="player-details" value="server">
          {loadingRows ? (
            <>
              <SkeletonRows rows={2} title={false} />
            </>
          ) : rows.length === 0 ? (
            <div className="players-empty">
              <p>No detailed server data available yet.</p>
              <p className="muted small">Data is collected when the plugin is active on a server.</p>
            </div>
          ) : (
            <div className="server-blocks">
              {rows.map((r) => (
                <ServerBlock
                  key={r.id}
                  row={r}
                  open={openRows.has(r.id)}
                  onToggle={() =>
                    setOpenRows((s) => {
                      const n = new Set(s);
                      if (n.has(r.id)) n.delete(r.id);
                      else n.add(r.id);
                      return n;
                    })
                  }
                  online={player ? isPlayerOnline(player.eosid, r.server_uuid) : false}
                  onRemoved={() => setRows((list) => list.filter((x) => x.id !== r.id))}
                />
              ))}
            </div>
          )}
        </TabPanel>
      )}
      {tab === "notes" && (
        <TabPanel idPrefix="player-details" value="notes">
          <div className="players-filters">
            <SearchInput label="Search notes" placeholder="Search notes..." value={noteSearch} onChange={setNoteSearch} />
            {servers.length > 0 && (
              <select className="filter-select" aria-label="Note server filter" value={noteServer} onChange={(e) => setNoteServer(e.target.value)}>
                <option value="all">All Servers</option>
                {servers.map((s) => (
                  <option key={s} value={s}>
                    {s}
                  </option>
                ))}
              </select>
            )}
            <select className="filter-select" aria-label="Note type filter" value={noteType} onChange={(e) => setNoteType(e.target.value as NoteType)}>
              <option value="all">All Types</option>
              <option value="ban">Ban</option>
              <option value="unban">Unban</option>
              <option value="user">User Notes</option>
            </select>
          </div>
          {visible.length === 0 ? (
            <div className="players-empty">
              <p>No audit notes yet.</p>
              <p className="muted small">Add a note below to start tracking.</p>
            </div>
          ) : shownNotes.length === 0 ? (
            <div className="players-empty">No notes match your filters.</div>
          ) : (
            <NotesList notes={shownNotes} visible={tab === "notes"} />
          )}
          <label className="field">
            <span>Add New Note</span>
            <textarea className="input textarea" placeholder="Enter audit note here..." value={newNote} disabled={adding} onChange={(e) => setNewNote(e.target.value)} />
          </label>
        </TabPanel>
      )}
    </Modal>
  );
}
