import { useCallback, useEffect, useState } from "react";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { ServerGroupsManager } from "../../controls/server-groups/ServerGroupsManager";
import { loadServerGroups, useInstalledServers, type ServerGroup } from "../../services/installed-servers";
import { ConfigHistoryTab } from "./ConfigHistoryTab";
import { ScheduledChangesTab } from "./ScheduledChangesTab";
import { SchedulerHeader, useSchedulerRunning } from "../../controls/SchedulerHeader";
import "../../controls/rcon-page.css";
import "../../controls/scheduler-page.css";

const TABS = [
  { value: "scheduled", label: "Scheduled Changes" },
  { value: "history", label: "History" },
  { value: "groups", label: "Server Groups" },
] as const;

export function ConfigSchedulerPage() {
  const { profiles, installed } = useInstalledServers();
  const [groups, setGroups] = useState<ServerGroup[]>([]);
  const [tab, setTab] = useState<string>("scheduled");
  const running = useSchedulerRunning("get_config_scheduler_status");
  const reloadGroups = useCallback(() => void loadServerGroups().then(setGroups), []);
  useEffect(reloadGroups, [reloadGroups]);
  const servers = installed ?? [];
  return (
    <div className="page cfg-page" data-testid="page-config-scheduler">
      <SchedulerHeader title="Config Scheduler" subtitle="Schedule automated configuration changes for your servers" running={running} on="Scheduler Service Running" off="Scheduler Service Stopped" />
      <div className="rcon-tabbar">
        <Tabs label="Config scheduler views" idPrefix="cfg" items={TABS} value={tab} onChange={setTab} />
      </div>
      <TabPanel idPrefix="cfg" value={tab}>
        {tab === "scheduled" && <ScheduledChangesTab servers={servers} profiles={profiles} groups={groups} />}
        {tab === "history" && <ConfigHistoryTab profiles={profiles} />}
        {tab === "groups" && <ServerGroupsManager servers={servers} groups={groups} onGroupsChanged={reloadGroups} />}
      </TabPanel>
    </div>
  );
}
