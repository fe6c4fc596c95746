import * as Menu from "@radix-ui/react-dropdown-menu";
import { Columns3, LayoutGrid, List, Search, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { batchReads } from "../../services/batch-reads";
import { useGlobalPlayerData } from "../../services/GlobalPlayerDataProvider";
import { useKeyedStore, useStoreMap } from "../../services/keyed-store";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useProfileMetadata } from "../../services/ProfileMetadataProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { useRegisterProfilePorts } from "./port-clash";
import { useFollowProfiles } from "./follow-profiles";
import type { PageProfile } from "../../services/profile-record";
import { usePublicIp } from "../../services/PublicIpProvider";
import { useBackendEvent } from "../../services/use-event";
import { Tip } from "./card-parts";
import { BulkActions } from "./BulkActions";
import { CreateProfileWizard } from "./CreateProfileWizard";
import { ServerCard } from "./ServerCard";
import { ServerTableRow } from "./ServerTableRow";
import { SystemResourcePanel } from "./SystemResourcePanel";
import {
  COLUMNS,
  defaultColumns,
  INSTALLED_FILTERS,
  loadView,
  matches,
  PLAYER_FILTERS,
  RCON_FILTERS,
  sortCaption,
  sortEntries,
  SORTS,
  STATUS_FILTERS,
  storeView,
  type ListEntry,
  type ViewSettings,
} from "./view-settings";

// Which profiles have their game server installed; a failed check marks every one not installed.
// The check shares its batch with the cards' own checks of the same turn; `primed` (the mount's)
// may use the answer read when the profiles loaded.
export async function installationMap(profiles: PageProfile[], primed = false): Promise<Record<string, boolean>> {
  const map: Record<string, boolean> = Object.fromEntries(profiles.map((p) => [p.uuid, false]));
  const withPath = profiles.filter((p) => p.installPath);
  if (withPath.length === 0) return map;
  try {
    const results = await Promise.all(withPath.map((p) => (primed ? batchReads.installation.readPrimed(p.installPath!) : batchReads.installation.read(p.installPath!))));
    withPath.forEach((p, i) => (map[p.uuid] = results[i]?.is_installed === true));
  } catch (e) {
    console.error("Failed to check installation status:", e);
  }
  return map;
}

function PublicIpButton() {
  const { publicIp, error } = usePublicIp();
  const [shown, setShown] = useState(false);
  if (!publicIp)
    return (
      <button type="button" className="button button-ghost" disabled>
        Public IP: {error ? "N/A" : "..."}
      </button>
    );
  return (
    <button
      type="button"
      className="button button-ghost"
      title={shown ? "Click to hide IP" : "Click to reveal IP"}
      onClick={() => setShown(!shown)}
    >
      Public IP: {shown ? publicIp : "***.***.***.***"}
    </button>
  );
}

function FilterSelect({
  label,
  value,
  onChange,
  options,
  closedAll,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  options: readonly (readonly [string, string])[];
  closedAll?: string;
}) {
  const isDefault = value === "all" || value === "name-asc";
  return (
    <select
      aria-label={label}
      className={`filter-select ${isDefault ? "" : "filter-active"}`}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    >
      {options.map(([v, caption]) => (
        <option key={v} value={v}>
          {v === "all" && closedAll ? closedAll : caption}
        </option>
      ))}
    </select>
  );
}

const STATUS_OPTIONS = STATUS_FILTERS.map((s) => [s, s === "all" ? "All Statuses" : s] as const);
const PLAYER_OPTIONS = PLAYER_FILTERS.map((s, i) => [s, ["All Servers", "Has Players", "Empty"][i]] as const);
const RCON_OPTIONS = RCON_FILTERS.map((s, i) => [s, ["All RCON", "RCON Enabled", "RCON Disabled"][i]] as const);
const INSTALLED_OPTIONS = INSTALLED_FILTERS.map((s, i) => [s, ["All", "Installed", "Not Installed"][i]] as const);

function EmptyCard({ title, text, action }: { title: string; text: string; action?: boolean }) {
  return (
    <div className="empty-card">
      <h2>{title}</h2>
      <p className="muted">{text}</p>
      {action && <CreateProfileWizard />}
    </div>
  );
}

export function Dashboard() {
  const { profiles, isLoaded } = useProfileContext();
  const { getStatus } = useGlobalServerStatus();
  const { metadata, uniqueMaps } = useProfileMetadata();
  useRegisterProfilePorts(profiles, metadata);
  useFollowProfiles();
  const { playerData } = useGlobalPlayerData();
  const [view, setView] = useState<ViewSettings>(() => loadView(window.localStorage));
  const [search, setSearch] = useState("");
  const installedStore = useKeyedStore<boolean>();
  const installed = useStoreMap(installedStore);

  const change = useCallback(<K extends keyof ViewSettings>(key: K, value: ViewSettings[K]) => {
    storeView(window.localStorage, key, value);
    setView((v) => ({ ...v, [key]: value }));
  }, []);

  useEffect(() => {
    let live = true;
    void installationMap(profiles, true).then((m) => live && installedStore.replace(Object.entries(m)));
    return () => {
      live = false;
    };
  }, [profiles]);

  useBackendEvent("server_installation_complete", (p) => {
    const match = profiles.find((x) => x.installPath && x.installPath === p?.installPath);
    if (match) installedStore.set(match.uuid, true);
  });

  const entries: ListEntry[] = useMemo(
    () =>
      profiles.map((profile) => ({
        profile,
        status: profile.trackingId ? getStatus(profile.trackingId) : "Offline",
        metadata: metadata[profile.uuid],
        players: playerData[profile.uuid],
        installed: installed[profile.uuid] === true,
      })),
    [profiles, getStatus, metadata, playerData, installed],
  );
  const shown = useMemo(
    () => sortEntries(entries.filter((e) => matches(e, view, search)), view.sortBy),
    [entries, view, search],
  );
  const online = entries.filter((e) => e.status === "Online").length;
  const processing = entries.filter((e) => e.status !== "Online" && e.status !== "Offline").length;
  const any = profiles.length > 0;
  const columns = view.tableColumnVisibility;

  return (
    <div className="page dashboard" data-testid="page-dashboard">
      <div className="dashboard-header">
        <div>
          <div className="dashboard-title">
            <h1 className="page-title">Server Profiles</h1>
            {any && online > 0 && <span className="badge badge-green">{online} Online</span>}
            {any && processing > 0 && <span className="badge badge-yellow pulse">{processing} Processing</span>}
          </div>
          <p className="muted">Manage your ARK: Reridore Ascended server configurations</p>
        </div>
        <div className="dashboard-actions">
          <PublicIpButton />
          {any && (
            <>
              <BulkActions entries={entries} onVerified={() => void installationMap(profiles).then((m) => installedStore.replace(Object.entries(m)))} />
            </>
          )}
          <CreateProfileWizard />
        </div>
      </div>
      <SystemResourcePanel />
      {any && (
        <div className="toolbar" role="toolbar" aria-label="Server list view">
          <div className="search-field">
            <Search size={14} aria-hidden />
            <input
              className="input"
              aria-label="Search profiles"
              placeholder="Search profiles, maps..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            {search && (
              <button type="button" className="icon-button" title="Clear search" aria-label="Clear search" onClick={() => setSearch("")}>
                <X size={14} aria-hidden />
              </button>
            )}
          </div>
          <FilterSelect label="Status filter" value={view.statusFilter} onChange={(v) => change("statusFilter", v)} options={STATUS_OPTIONS} />
          <FilterSelect
            label="Map filter"
            value={view.mapFilter}
            onChange={(v) => change("mapFilter", v)}
            options={[["all", "All Maps"], ...uniqueMaps.map((m) => [m, m] as const)]}
          />
          <FilterSelect label="Player filter" value={view.playerFilter} onChange={(v) => change("playerFilter", v)} options={PLAYER_OPTIONS} />
          <FilterSelect label="RCON filter" value={view.rconFilter} onChange={(v) => change("rconFilter", v)} options={RCON_OPTIONS} />
          <FilterSelect
            label="Install filter"
            value={view.installedFilter}
            onChange={(v) => change("installedFilter", v)}
            options={INSTALLED_OPTIONS}
            closedAll="All Install"
          />
          <select
            aria-label="Sort"
            className={`filter-select ${view.sortBy === "name-asc" ? "" : "filter-active"}`}
            value={SORTS.some((s) => s[0] === view.sortBy) ? view.sortBy : ""}
            onChange={(e) => change("sortBy", e.target.value)}
          >
            {!SORTS.some((s) => s[0] === view.sortBy) && <option value="">Sort</option>}
            {SORTS.map(([key, item]) => (
              <option key={key} value={key} label={key === view.sortBy ? sortCaption(key) : item}>
                {item}
              </option>
            ))}
          </select>
          <ColumnChooser view={view} change={change} />
          <div className="view-buttons">
            <button
              type="button"
              className={`icon-button ${view.viewMode === "grid" ? "active" : ""}`}
              title="Grid View"
              aria-label="Grid View"
              aria-pressed={view.viewMode === "grid"}
              onClick={() => change("viewMode", "grid")}
            >
              <LayoutGrid size={15} aria-hidden />
            </button>
            <button
              type="button"
              className={`icon-button ${view.viewMode === "table" ? "active" : ""}`}
              title="Table View"
              aria-label="Table View"
              aria-pressed={view.viewMode === "table"}
              onClick={() => change("viewMode", "table")}
            >
              <List size={15} aria-hidden />
            </button>
          </div>
        </div>
      )}
      {isLoaded && !any && (
        <EmptyCard
          title="No server profiles"
          text="Get started by creating your first ARK server profile. You can configure settings, manage mods, and launch servers easily."
          action
        />
      )}
      {any && shown.length === 0 && (
        <EmptyCard
          title="No matching profiles found"
          text="We couldn't find any profiles matching your current filters. Try adjusting your filter settings."
        />
      )}
      {any && shown.length > 0 && view.viewMode === "grid" && (
        <div className="server-grid" data-testid="server-list">
          {shown.map((e) => (
            <ServerCard key={e.profile.uuid} profile={e.profile} />
          ))}
        </div>
      )}
      {any && shown.length > 0 && view.viewMode === "table" && (
        <div className="server-table-wrap">
          <table className="server-table" data-testid="server-table">
            <thead>
              <tr>
                {COLUMNS.filter(([id]) => columns[id]).map(([id, label, width]) => (
                  <th key={id} style={width ? { width } : undefined}>
                    {label}
                  </th>
                ))}
                <th style={{ width: "15%" }}>Actions</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((e) => (
                <ServerTableRow key={e.profile.uuid} profile={e.profile} columns={columns} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

function ColumnChooser({
  view,
  change,
}: {
  view: ViewSettings;
  change: <K extends keyof ViewSettings>(key: K, value: ViewSettings[K]) => void;
}) {
  const button = (
    <button type="button" className="icon-button" aria-label="Columns" disabled={view.viewMode !== "table"}>
      <Columns3 size={15} aria-hidden />
    </button>
  );
  if (view.viewMode !== "table")
    return (
      <Tip text="Column visibility is only available in table view">
        <span>{button}</span>
      </Tip>
    );
  const cols = view.tableColumnVisibility;
  return (
    <Menu.Root>
      <Menu.Trigger asChild>{button}</Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu-content column-chooser" align="end" sideOffset={4}>
          <div className="column-chooser-head">
            <Menu.Label className="menu-label">Columns</Menu.Label>
            <Menu.Item
              className="menu-item small"
              onSelect={(e) => {
                e.preventDefault();
                change("tableColumnVisibility", defaultColumns());
              }}
            >
              Reset
            </Menu.Item>
          </div>
          {COLUMNS.map(([id, label]) => (
            <Menu.CheckboxItem
              key={id}
              className="menu-item check-item"
              checked={cols[id]}
              disabled={id === "name"}
              onSelect={(e) => e.preventDefault()}
              onCheckedChange={(checked) => change("tableColumnVisibility", { ...cols, [id]: checked === true })}
            >
              <span className="check-box" aria-hidden>
                {cols[id] ? "✓" : ""}
              </span>
              {label}
            </Menu.CheckboxItem>
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
