import { useMemo, useState } from "react";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { useProfileContext } from "../../services/ProfileProvider";
import { HistoryHeader } from "../../controls/history-page";
import { WipeSchedulesTab } from "./WipeSchedulesTab";
import { WipeSessionsTab } from "./WipeSessionsTab";
import "./server-wipes.css";

const TABS = [
  { value: "scheduled", label: "Scheduled Wipes" },
  { value: "sessions", label: "Wipe Sessions" },
] as const;

export function ServerWipesPage() {
  const { profiles } = useProfileContext();
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);
  const [tab, setTab] = useState<string>("scheduled");
  // A tab is read when first shown and kept afterwards, so going back to it keeps its place.
  const [seen, setSeen] = useState<ReadonlySet<string>>(new Set(["scheduled"]));
  const choose = (v: string) => {
    setTab(v);
    setSeen((s) => (s.has(v) ? s : new Set([...s, v])));
  };
  return (
    <div className="page history-page wipes-page" data-testid="page-server-wipes">
      <HistoryHeader title="Server Wipes" subtitle="Manage scheduled wipes and view wipe history" />
      <Tabs label="Server wipe views" idPrefix="wipes" items={TABS} value={tab} onChange={choose} />
      <TabPanel idPrefix="wipes" value={tab}>
        {seen.has("scheduled") && (
          <div hidden={tab !== "scheduled"}>
            <WipeSchedulesTab names={names} />
          </div>
        )}
        {seen.has("sessions") && (
          <div hidden={tab !== "sessions"}>
            <WipeSessionsTab names={names} />
          </div>
        )}
      </TabPanel>
    </div>
  );
}
