// The pages of the application: path, exported document and, for pages reached from the File
// menu, the menu label. The build writes one document per entry; the frame routes by path.
export interface RouteInfo {
  path: string;
  document: string;
  menuLabel?: string;
}

export const ROUTES: readonly RouteInfo[] = [
  { path: "/", document: "index.html" },
  { path: "/configure", document: "configure.html" },
  { path: "/rcon_manager", document: "rcon_manager.html", menuLabel: "RCON Manager" },
  { path: "/players", document: "players.html", menuLabel: "Players" },
  { path: "/auto-update-sessions", document: "auto-update-sessions.html", menuLabel: "Auto-Update Sessions" },
  { path: "/crash-events", document: "crash-events.html", menuLabel: "Crash Events" },
  { path: "/server-wipes", document: "server-wipes.html", menuLabel: "Server Wipes" },
  { path: "/config_scheduler", document: "config_scheduler.html", menuLabel: "Config Scheduler" },
  { path: "/event_scheduler", document: "event_scheduler.html", menuLabel: "Event Scheduler" },
];

// The not-found page is exported under both names.
export const NOT_FOUND_DOCUMENTS = ["_not-found.html", "404.html"] as const;

function decodePath(pathname: string): string {
  try {
    return decodeURIComponent(pathname);
  } catch {
    return pathname;
  }
}

// Maps an address path to the route path the router matches: the page server answers the decoded
// path, so the router reads it decoded too; a document name ("/players.html", "/index.html") or a
// trailing "/" names the same page as the bare route.
export function canonicalPath(pathname: string): string {
  let p = decodePath(pathname) || "/";
  if (p.length > 1 && p.endsWith("/")) p = p.slice(0, -1);
  if (p.endsWith(".html")) p = p.slice(0, -".html".length);
  if (p === "/index" || p === "") p = "/";
  return p;
}

// The folder under src/pages/ that holds a route's page: the route path without its slash, and
// "dashboard" for the start page. The not-found page lives in NOT_FOUND_FOLDER.
export function routeFolder(path: string): string {
  return path === "/" ? "dashboard" : path.replace(/^\//, "");
}
export const NOT_FOUND_FOLDER = "not-found";

// Menu navigation entries, in menu order, without the one for the current page.
export function navigationEntries(currentPath: string): RouteInfo[] {
  const here = canonicalPath(currentPath);
  return ROUTES.filter((r) => r.menuLabel !== undefined && r.path !== here);
}
