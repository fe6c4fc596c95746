import { ArrowLeft } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { usePlayer } from "../../services/PlayerProvider";
import { BannedPlayersTab } from "./BannedPlayersTab";
import { PlayerDatabaseTab } from "./PlayerDatabaseTab";
import { PlayerProfileBackupsTab } from "./PlayerProfileBackupsTab";
import "./players.css";

const TABS = [
  { value: "database", label: "Player Database" },
  { value: "banned", label: "Banned Players" },
  { value: "backups", label: "Profile Backups" },
] as const;

export function PlayersPage() {
  const navigate = useNavigate();
  const { storedPlayers, onlinePlayers, activateStoredPlayers } = usePlayer();
  const [tab, setTab] = useState<string>("database");

  // The stored list is loaded and kept fresh only while this page is open.
  useEffect(() => activateStoredPlayers(), [activateStoredPlayers]);

  return (
    <div className="page players-page" data-testid="page-players">
      <div className="players-header">
        <button type="button" className="button button-ghost" onClick={() => navigate("/")}>
          <ArrowLeft size={14} aria-hidden /> Back to Profiles
        </button>
        <div>
          <h1 className="page-title">Players</h1>
          <p className="muted" data-testid="players-subtitle">
            {storedPlayers.length} tracked · {onlinePlayers.length} online across all servers
          </p>
        </div>
      </div>
      <Tabs label="Player views" idPrefix="players" items={TABS} value={tab} onChange={setTab} />
      <TabPanel idPrefix="players" value={tab}>
        {tab === "database" && <PlayerDatabaseTab />}
        {tab === "banned" && <BannedPlayersTab />}
        {tab === "backups" && <PlayerProfileBackupsTab />}
      </TabPanel>
    </div>
  );
}
