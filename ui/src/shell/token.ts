// The back end hands the page a per-launch secret in the address (?token=...). It is read once,
// kept for the life of the tab, and removed from the address bar so it never lingers in history,
// copied links or screenshots.
const STORAGE_KEY = "vam_ipc_token";

let cached: string | null = null;

export function readTokenOnce(win: Window = window): string {
  if (cached !== null) return cached;
  const url = new URL(win.location.href);
  const fromAddress = url.searchParams.get("token");
  if (fromAddress) {
    cached = fromAddress;
    try {
      win.sessionStorage.setItem(STORAGE_KEY, fromAddress);
    } catch {
      // Storage can be unavailable; the in-memory copy still serves this page load.
    }
    url.searchParams.delete("token");
    win.history.replaceState(win.history.state, "", url.pathname + url.search + url.hash);
  } else {
    let stored: string | null = null;
    try {
      stored = win.sessionStorage.getItem(STORAGE_KEY);
    } catch {
      stored = null;
    }
    cached = stored ?? "";
  }
  return cached;
}

// Tests start each case from a clean state.
export function resetTokenForTests(): void {
  cached = null;
  refused = false;
}

// Set once the back end refuses this page's token (an earlier launch's, or none): every further call
// would be refused as well, so the frame shows how to get the current address instead of the pages.
let refused = false;
const refusalListeners = new Set<() => void>();

export function markTokenRefused(): void {
  if (refused) return;
  refused = true;
  for (const l of refusalListeners) l();
}

export function tokenRefused(): boolean {
  return refused;
}

export function onTokenRefused(listener: () => void): () => void {
  refusalListeners.add(listener);
  return () => refusalListeners.delete(listener);
}
