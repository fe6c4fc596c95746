import { ArrowLeft } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { tryInvoke } from "../../services/try-invoke";
import { call } from "../../shell";
import { ServerGroupsManager } from "../rcon_manager/ServerGroupsManager";
import { loadServerGroups, useInstalledServers, type ServerGroup } from "../rcon_manager/use-installed-servers";
import { ConfigHistoryTab } from "./ConfigHistoryTab";
import { ScheduledChangesTab } from "./ScheduledChangesTab";
import "../rcon_manager/rcon-manager.css";
import "./config-scheduler.css";

const TABS = [
  { value: "scheduled", label: "Scheduled Changes" },
  { value: "history", label: "History" },
  { value: "groups", label: "Server Groups" },
] as const;

// The scheduler's state is read once per visit: the page only reports it.
export function useSchedulerRunning(command: "get_config_scheduler_status" | "get_event_scheduler_service_status"): boolean | null {
  const [running, setRunning] = useState<boolean | null>(null);
  useEffect(() => {
    void tryInvoke("read the scheduler status", () => call(command, {}), null).then((s) => setRunning(s?.is_running === true));
  }, [command]);
  return running;
}

// The head of both scheduler pages: back to the profiles, the title, the scheduler's state, and
// what the page adds at the right.
export function SchedulerHeader({ title, subtitle, running, on, off, children }: { title: string; subtitle: string; running: boolean | null; on: string; off: string; children?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="rcon-header cfg-header">
      <button type="button" className="button button-ghost" onClick={() => navigate("/")}>
        <ArrowLeft size={14} aria-hidden /> Back to Profiles
      </button>
      <div className="cfg-grow">
        <h1 className="page-title">{title}</h1>
        <p className="muted">{subtitle}</p>
      </div>
      <span className="cfg-state" role="status" data-testid="scheduler-state">
        <span className={`status-dot ${running ? "status-online pulse" : ""}`} aria-hidden /> {running ? on : off}
      </span>
      {children}
    </div>
  );
}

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
