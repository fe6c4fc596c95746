import { Check, Copy } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { useDebouncedValue, usePagedItems } from "../../controls/pager";
import { usePlayer } from "../../services/PlayerProvider";
import { useCopiedMark } from "../../controls/clipboard";
import { ALL, filterPlayers, playerServers } from "./list-rules";
import "../../controls/rcon-lists.css";
import { PagedTable } from "./parts";

const PAGE = 10;

export function OnlinePlayersTab() {
  const { onlinePlayers } = usePlayer();
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, 300);
  const [server, setServer] = useState(ALL);
  const [copied, markCopied] = useCopiedMark();
  const servers = useMemo(() => playerServers(onlinePlayers), [onlinePlayers]);
  const shown = useMemo(() => filterPlayers(onlinePlayers, settled, server), [onlinePlayers, settled, server]);
  const paged = usePagedItems(shown, PAGE, `${settled}\n${server}`);

  const copy = async (key: string, eosid: string) => {
    try {
      await copyText(eosid);
      toast.success("EOSID copied to clipboard");
      markCopied(key);
    } catch {
      toast.error("Failed to copy EOSID");
    }
  };
  return (
    <div className="rcon-card" data-testid="players-tab">
      <div className="rcon-card-head rcon-list-head">
        <h2 className="rcon-card-title">All Players</h2>
        <div className="rcon-toolbar">
          <input className="input rcon-search" type="search" aria-label="Search players" placeholder="Search by player name, EOSID, or server..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <select className="input rcon-select" aria-label="Server filter" value={server} onChange={(e) => setServer(e.target.value)}>
            <option value={ALL}>All Servers</option>
            {servers.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <PagedTable testId="players-table" headers={["Character Name", "Account Name", "EOSID", "Server", "Status", <span className="sr-only">Copy</span>]} empty={paged.pageItems.length === 0 ? (onlinePlayers.length === 0 ? "No players online." : "No players match your search.") : null} total={shown.length} pageSize={PAGE} paged={paged}>
        {paged.pageItems.map((p, i) => {
          const key = `${p.server_uuid}:${p.eosid}:${paged.page * PAGE + i}`;
          return (
            <tr key={key} data-testid="player-row">
              <td>{p.name || "-"}</td>
              <td>{p.account_name || "-"}</td>
              <td>
                <code className="rcon-code">{p.eosid}</code>
              </td>
              <td>{p.server_name}</td>
              <td>
                <span className="badge badge-green">Online</span>
              </td>
              <td>
                <button type="button" className="icon-button" title="Copy EOSID" aria-label={`Copy EOSID of ${p.name || p.eosid}`} onClick={() => void copy(key, p.eosid)}>
                  {copied === key ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
                </button>
              </td>
            </tr>
          );
        })}
      </PagedTable>
    </div>
  );
}
