import { useMemo, useState } from "react";
import { formatDateTime, fromUnixSeconds } from "../../controls/formats";
import { useDebouncedValue, usePagedItems } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { useBan, type BannedPlayer } from "../../services/BanProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { Card, ListTable, SearchInput, SkeletonRows } from "../../controls/list-card";
import { useFirstLoad, Cut } from "./parts";
import { banEndText, banServersText, banStatus, filterBans, PAGE_SIZE, SEARCH_DELAY_MS, type BanStatus } from "./player-rules";
import { UnbanPlayerDialog } from "./UnbanPlayerDialog";
import { counted } from "../../controls/counted";

const STATUS_BADGE: Record<BanStatus, string> = {
  Inactive: "badge-grey",
  Permanent: "badge-red",
  Timed: "badge-orange",
  Expired: "badge-yellow",
  Active: "badge-red",
};

const BAN_HEADERS = ["Player Name", "EOSID", "Servers", "Status", "Banned At", "Reason", "Actions"] as const;

export function BannedPlayersTab() {
  const { activeBans, loading } = useBan();
  const { profiles } = useProfileContext();
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const [unbanning, setUnbanning] = useState<BannedPlayer | null>(null);
  const filtered = useMemo(() => filterBans(activeBans, settled), [activeBans, settled]);
  const { page, setPage, totalPages, pageItems } = usePagedItems(filtered, PAGE_SIZE, settled);
  const firstLoad = useFirstLoad(loading);

  if (firstLoad && activeBans.length === 0) return <SkeletonRows rows={8} />;

  return (
    <Card title="Banned Players" badge={<span className="badge badge-neutral">{counted(filtered.length, "ban")}</span>}>
      <div className="players-filters">
        <SearchInput label="Search bans" placeholder="Search by player name, EOSID, or reason..." value={search} onChange={setSearch} />
      </div>
      <ListTable
        testId="bans-table"
        headers={BAN_HEADERS}
        items={pageItems}
        empty={activeBans.length === 0 ? "No banned players." : "No bans match your filters."}
        row={(b) => {
          const status = banStatus(b);
          const ends = banEndText(b, formatDateTime);
          return (
            <tr key={b.id} data-testid="ban-row">
              <td>
                <Cut text={b.player_name} />
              </td>
              <td>
                <Cut text={b.eosid} className="mono" />
              </td>
              <td>
                <Cut text={banServersText(b.server_uuids, profiles)} />
              </td>
              <td>
                <span className={`badge ${STATUS_BADGE[status]}`}>{status}</span>
                {ends && (
                  <span className="ban-ends small muted" data-testid="ban-ends">
                    {ends}
                  </span>
                )}
              </td>
              <td>{formatDateTime(fromUnixSeconds(b.banned_at))}</td>
              <td>
                <span className="cut" title={b.ban_reason || "No reason provided"}>
                  {b.ban_reason || "No reason"}
                </span>
              </td>
              <td>
                {b.is_active && (
                  <button type="button" className="button button-small" aria-label={`Unban ${b.player_name}`} onClick={() => setUnbanning(b)}>
                    Unban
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
      <UnbanPlayerDialog ban={unbanning} serversText={unbanning ? banServersText(unbanning.server_uuids, profiles) : ""} onClose={() => setUnbanning(null)} />
    </Card>
  );
}
