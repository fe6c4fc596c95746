import { Eye } from "lucide-react";
import { useMemo, useState } from "react";
import { usePagedItems, useDebouncedValue } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { findBan, useBan } from "../../services/BanProvider";
import { usePlayer } from "../../services/PlayerProvider";
import type { StoredPlayer } from "../../services/players";
import { BanPlayerDialog } from "./BanPlayerDialog";
import { Card, ListTable, SearchInput, SkeletonRows } from "../../controls/list-card";
import { useFirstLoad, CopyButton, Cut, RelativeTime } from "./parts";
import { PlayerDetailsDialog } from "./PlayerDetailsDialog";
import { filterPlayers, playerLabel, PAGE_SIZE, SEARCH_DELAY_MS, serverOptions, visibleNoteCounts, type StatusFilter } from "./player-rules";
import { counted } from "../../controls/counted";

const PLAYER_HEADERS = ["Character Name", "Account Name", "EOSID", "Last Server", "Status", "First Seen", "Last Seen", "Copy EOS", "Info", "Actions"] as const;

export function PlayerDatabaseTab() {
  const { storedPlayers, loading, isPlayerOnlineAnywhere } = usePlayer();
  const { activeBans } = useBan();
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const [server, setServer] = useState("all");
  const [status, setStatus] = useState<StatusFilter>("all");
  const [details, setDetails] = useState<StoredPlayer | null>(null);
  const [banning, setBanning] = useState<StoredPlayer | null>(null);

  const servers = useMemo(() => serverOptions(storedPlayers), [storedPlayers]);
  const noteCounts = useMemo(() => visibleNoteCounts(storedPlayers), [storedPlayers]);
  const filtered = useMemo(
    () => filterPlayers(storedPlayers, settled, server, status, isPlayerOnlineAnywhere),
    [storedPlayers, settled, server, status, isPlayerOnlineAnywhere],
  );
  const { page, setPage, totalPages, pageItems } = usePagedItems(filtered, PAGE_SIZE, `${settled}\u0000${server}\u0000${status}`);
  const firstLoad = useFirstLoad(loading);

  if (firstLoad && storedPlayers.length === 0) return <SkeletonRows rows={8} />;

  return (
    <Card title="Player Database" badge={<span className="badge badge-neutral">{counted(filtered.length, "player")}</span>}>
      <div className="players-filters">
        <SearchInput label="Search players" placeholder="Search by player name, account name, EOSID, or server..." value={search} onChange={setSearch} />
        <select className="filter-select" aria-label="Server filter" value={server} onChange={(e) => setServer(e.target.value)}>
          <option value="all">All Servers</option>
          {servers.map((s) => (
            <option key={s.uuid} value={s.uuid}>
              {s.label}
            </option>
          ))}
        </select>
        <select className="filter-select" aria-label="Status filter" value={status} onChange={(e) => setStatus(e.target.value as StatusFilter)}>
          <option value="all">All Players</option>
          <option value="online">Online</option>
          <option value="offline">Offline</option>
        </select>
      </div>
      <ListTable
        testId="players-table"
        className="players-db-table"
        headers={PLAYER_HEADERS}
        items={pageItems}
        empty={storedPlayers.length === 0 ? "No players in database." : "No players match your filters."}
        row={(p) => {
          const online = isPlayerOnlineAnywhere(p.eosid);
          const banned = p.server_uuid ? findBan(activeBans, p.eosid, p.server_uuid) !== undefined : false;
          const notes = noteCounts.get(p.id) ?? 0;
          return (
            <tr key={p.id} className={online ? "row-online" : undefined} data-testid="player-row">
              <td>
                <Cut text={p.name || "-"} />
              </td>
              <td>
                <Cut text={p.account_name || "-"} />
              </td>
              <td>
                <Cut text={p.eosid} className="mono" />
              </td>
              <td>
                <Cut text={p.server_name || "-"} />
              </td>
              <td>
                <span className={`badge ${online ? "badge-green" : "badge-grey"}`}>{online ? "Online" : "Offline"}</span>
              </td>
              <td>
                <RelativeTime unixSeconds={p.first_seen} />
              </td>
              <td>
                <RelativeTime unixSeconds={p.last_seen} />
              </td>
              <td>
                <CopyButton
                  text={p.eosid}
                  ariaLabel={`Copy EOSID of ${playerLabel(p)}`}
                  success="EOSID copied to clipboard"
                  failure="Failed to copy EOSID"
                />
              </td>
              <td>
                <button type="button" className="icon-button" aria-label={`Details of ${playerLabel(p)}`} onClick={() => setDetails(p)}>
                  <Eye size={14} aria-hidden />
                  {notes > 0 && <span className="small"> ({notes})</span>}
                </button>
              </td>
              <td>
                {banned ? (
                  <button type="button" className="button button-small" disabled title="Player is already banned">
                    Banned
                  </button>
                ) : (
                  <button type="button" className="button button-small button-destructive" title="Ban player" aria-label={`Ban ${playerLabel(p)}`} onClick={() => setBanning(p)}>
                    Ban
                  </button>
                )}
              </td>
            </tr>
          );
        }}
      />
      {filtered.length > 0 && (
        <TablePager currentPage={page} totalPages={totalPages} totalItems={filtered.length} itemsPerPage={PAGE_SIZE} onPageChange={setPage} />
      )}
      <PlayerDetailsDialog player={details} onClose={() => setDetails(null)} />
      <BanPlayerDialog player={banning} onClose={() => setBanning(null)} />
    </Card>
  );
}
