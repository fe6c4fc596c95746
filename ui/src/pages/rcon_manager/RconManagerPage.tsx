import { ArrowLeft } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { useRconGameLogs } from "../../services/RconGameLogsProvider";
import { CommandHistoryTab } from "./CommandHistoryTab";
import { CommandPoolsTab } from "./CommandPoolsTab";
import { OnlinePlayersTab } from "./OnlinePlayersTab";
import { RconConsoleTab } from "./RconConsoleTab";
import { RconExecuteTab } from "./RconExecuteTab";
import { ScheduledCommandsTab } from "./ScheduledCommandsTab";
import { ServerGroupsManager } from "../../controls/server-groups/ServerGroupsManager";
import { loadServerGroups, useInstalledServers, type ServerGroup } from "../../services/installed-servers";
import "../../controls/rcon-page.css";

const TABS = [
  { value: "console", label: "Console" },
  { value: "execute", label: "Execute" },
  { value: "history", label: "History" },
  { value: "players", label: "Players" },
  { value: "scheduler", label: "Scheduler" },
  { value: "pools", label: "Pools" },
  { value: "groups", label: "Groups" },
] as const;

export function RconManagerPage() {
  const navigate = useNavigate();
  const { flushLogsFromMemory } = useRconGameLogs();
  const { profiles, installed } = useInstalledServers();
  const [groups, setGroups] = useState<ServerGroup[]>([]);
  const [tab, setTab] = useState<string>("console");

  const reloadGroups = useCallback(() => void loadServerGroups().then(setGroups), []);
  useEffect(reloadGroups, [reloadGroups]);
  // The pushed entries are kept only while the page is open.
  useEffect(() => () => flushLogsFromMemory(), [flushLogsFromMemory]);

  const servers = installed ?? [];
  return (
    <div className="page rcon-page" data-testid="page-rcon-manager">
      <div className="rcon-header">
        <button type="button" className="button button-ghost" onClick={() => navigate("/")}>
          <ArrowLeft size={14} aria-hidden /> Back to Profiles
        </button>
        <div>
          <h1 className="page-title">RCON Manager</h1>
          <p className="muted">Execute commands and manage your ARK servers remotely</p>
        </div>
      </div>
      <div className="rcon-tabbar">
        <Tabs label="RCON manager views" idPrefix="rcon" items={TABS} value={tab} onChange={setTab} />
      </div>
      <TabPanel idPrefix="rcon" value={tab}>
        {tab === "console" && <RconConsoleTab servers={servers} ready={installed !== null} />}
        {tab === "execute" && <RconExecuteTab servers={servers} profiles={profiles} groups={groups} />}
        {tab === "history" && <CommandHistoryTab profiles={profiles} />}
        {tab === "players" && <OnlinePlayersTab />}
        {tab === "scheduler" && <ScheduledCommandsTab profiles={profiles} groups={groups} />}
        {tab === "pools" && <CommandPoolsTab />}
        {tab === "groups" && <ServerGroupsManager servers={servers} groups={groups} onGroupsChanged={reloadGroups} />}
      </TabPanel>
    </div>
  );
}
