// The dashboard's view settings (kept in local storage) and the pure filtering and sorting of its
// list.
import type { ProfileMetadata } from "../../services/metadata";
import type { PlayerData } from "../../services/player-data";
import type { PageProfile } from "../../services/profile-record";

export const STATUS_FILTERS = ["all", "Online", "Starting", "Updating", "Verifying", "Stopping", "Offline"] as const;
export const PLAYER_FILTERS = ["all", "has-players", "empty"] as const;
export const RCON_FILTERS = ["all", "enabled", "disabled"] as const;
export const INSTALLED_FILTERS = ["all", "installed", "not-installed"] as const;

export const SORTS = [
  ["name-asc", "Name (A-Z)", "Name (A-Z)"],
  ["name-desc", "Name (Z-A)", "Name (Z-A)"],
  ["status", "Status", "Status"],
  ["players-desc", "Players (High to Low)", "Players (High)"],
  ["players-asc", "Players (Low to High)", "Players (Low)"],
  ["port-asc", "Port (Ascending)", "Port (Asc)"],
  ["port-desc", "Port (Descending)", "Port (Desc)"],
  ["rcon-port-asc", "RCON Port (Ascending)", "RCON Port (Asc)"],
  ["rcon-port-desc", "RCON Port (Descending)", "RCON Port (Desc)"],
  ["map-asc", "Map (A-Z)", "Map (A-Z)"],
  ["map-desc", "Map (Z-A)", "Map (Z-A)"],
] as const;

export function sortCaption(key: string): string {
  return SORTS.find((s) => s[0] === key)?.[2] ?? "Sort";
}

export const COLUMNS = [
  ["status", "Status", "8%"],
  ["name", "Name", ""],
  ["map", "Map", "9%"],
  ["port", "Port", "5%"],
  ["rcon", "RCON", "7%"],
  ["version", "Version", "6%"],
  ["players", "Players", "5%"],
  ["uptime", "Uptime", "5%"],
  ["pid", "PID", "5%"],
  ["restarts", "Restarts", "5%"],
  ["shutdowns", "Shutdowns", "5%"],
  ["cpu", "CPU", "5%"],
  ["memory", "Memory", "5%"],
] as const;
export type ColumnId = (typeof COLUMNS)[number][0];
export type ColumnVisibility = Record<ColumnId, boolean>;

export function defaultColumns(): ColumnVisibility {
  return Object.fromEntries(COLUMNS.map(([id]) => [id, true])) as ColumnVisibility;
}

export interface ViewSettings {
  statusFilter: string;
  mapFilter: string;
  playerFilter: string;
  rconFilter: string;
  installedFilter: string;
  sortBy: string;
  viewMode: "grid" | "table";
  tableColumnVisibility: ColumnVisibility;
}

export const DEFAULT_VIEW: ViewSettings = {
  statusFilter: "all",
  mapFilter: "all",
  playerFilter: "all",
  rconFilter: "all",
  installedFilter: "all",
  sortBy: "name-asc",
  viewMode: "grid",
  tableColumnVisibility: defaultColumns(),
};

// A stored object lacking a column keeps it visible; the name column is always shown.
export function parseColumns(text: string | null): ColumnVisibility {
  const columns = defaultColumns();
  if (text) {
    try {
      const stored = JSON.parse(text) as Record<string, unknown>;
      if (stored && typeof stored === "object")
        for (const [id] of COLUMNS) if (typeof stored[id] === "boolean") columns[id] = stored[id] as boolean;
    } catch {
      // unreadable: the defaults
    }
  }
  columns.name = true;
  return columns;
}

export function loadView(storage: Storage): ViewSettings {
  const text = (key: keyof ViewSettings) => storage.getItem(key) ?? (DEFAULT_VIEW[key] as string);
  return {
    statusFilter: text("statusFilter"),
    mapFilter: text("mapFilter"),
    playerFilter: text("playerFilter"),
    rconFilter: text("rconFilter"),
    installedFilter: text("installedFilter"),
    sortBy: text("sortBy"),
    viewMode: storage.getItem("viewMode") === "table" ? "table" : "grid",
    tableColumnVisibility: parseColumns(storage.getItem("tableColumnVisibility")),
  };
}

export function storeView<K extends keyof ViewSettings>(storage: Storage, key: K, value: ViewSettings[K]): void {
  storage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));
}

export interface ListEntry {
  profile: PageProfile;
  status: string;
  metadata?: ProfileMetadata;
  players?: PlayerData;
  installed: boolean;
}

export function matches(e: ListEntry, view: ViewSettings, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (q) {
    const hay = [e.profile.name, e.profile.installPath ?? "", e.metadata?.mapName ?? ""].map((s) => s.toLowerCase());
    if (!hay.some((s) => s.includes(q))) return false;
  }
  if (view.statusFilter !== "all" && e.status.toLowerCase() !== view.statusFilter.toLowerCase()) return false;
  if (view.mapFilter !== "all" && (e.metadata?.mapName || "Unknown") !== view.mapFilter) return false;
  const count = e.players?.playerCount ?? 0;
  if (view.playerFilter === "has-players" && !(count > 0)) return false;
  if (view.playerFilter === "empty" && count > 0) return false;
  const rcon = e.metadata?.rconEnabled === true;
  if (view.rconFilter === "enabled" && !rcon) return false;
  if (view.rconFilter === "disabled" && rcon) return false;
  if (view.installedFilter === "installed" && !e.installed) return false;
  if (view.installedFilter === "not-installed" && e.installed) return false;
  return true;
}

const STATUS_ORDER = ["Online", "Starting", "Updating", "CheckingUpdates", "Verifying", "Stopping", "Offline"];
const collator = new Intl.Collator(undefined, { sensitivity: "base" });

function primary(sortBy: string, a: ListEntry, b: ListEntry): number {
  switch (sortBy) {
    case "name-desc":
      return -collator.compare(a.profile.name, b.profile.name);
    case "status":
      return STATUS_ORDER.indexOf(a.status) - STATUS_ORDER.indexOf(b.status);
    case "players-desc":
    case "players-asc": {
      const d = (a.players?.playerCount ?? 0) - (b.players?.playerCount ?? 0);
      return sortBy === "players-desc" ? -d : d;
    }
    case "port-asc":
    case "port-desc": {
      const d = (a.metadata?.serverPort ?? 7777) - (b.metadata?.serverPort ?? 7777);
      return sortBy === "port-desc" ? -d : d;
    }
    case "rcon-port-asc":
    case "rcon-port-desc": {
      const d = (a.metadata?.rconPort ?? 27020) - (b.metadata?.rconPort ?? 27020);
      return sortBy === "rcon-port-desc" ? -d : d;
    }
    case "map-asc":
    case "map-desc": {
      const d = collator.compare(a.metadata?.mapName || "Unknown", b.metadata?.mapName || "Unknown");
      return sortBy === "map-desc" ? -d : d;
    }
    default:
      return 0;
  }
}

// Every order falls back to the name, ascending.
export function sortEntries(list: ListEntry[], sortBy: string): ListEntry[] {
  return [...list].sort((a, b) => primary(sortBy, a, b) || collator.compare(a.profile.name, b.profile.name));
}

export interface BulkCandidates {
  start: PageProfile[];
  stop: PageProfile[];
  verify: PageProfile[];
}

export function bulkCandidates(list: ListEntry[]): BulkCandidates {
  const eligible = list.filter((e) => e.profile.installPath && e.profile.name && e.installed);
  return {
    start: eligible.filter((e) => !["Online", "Starting", "CheckingUpdates"].includes(e.status)).map((e) => e.profile),
    stop: eligible.filter((e) => e.status === "Online").map((e) => e.profile),
    verify: eligible.filter((e) => e.status === "Offline").map((e) => e.profile),
  };
}
