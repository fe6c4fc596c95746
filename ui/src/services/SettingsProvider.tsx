import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call, errorText } from "../shell";
import type * as C from "../shell/contract";
import { serviceContext } from "./context";
import { useMountedRef } from "./use-mounted";


export type AppSettingRow = C.Setting;

export interface SettingsContextValue {
  settings: AppSettingRow[];
  isLoading: boolean;
  lastError: string | null;
  // The shared SteamCMD and server-file cache folder; null until known or when unset.
  cacheDirectory: string | null;
  clearError: () => void;
  loadSettings: () => Promise<void>;
  getCacheDirectory: () => Promise<string | null>;
  setCacheDirectory: (path: string) => Promise<void>;
  getBackupsDirectory: () => Promise<string>;
  setBackupsDirectory: (path: string) => Promise<void>;
  getCurseForgeApiKey: () => Promise<string>;
  setCurseForgeApiKey: (key: string) => Promise<void>;
  getServerShutdownSettings: () => Promise<ServerShutdownSettings>;
  setServerShutdownSettings: (settings: ServerShutdownSettings) => Promise<void>;
}

// The graceful-shutdown timer and its warnings, as the back end stores them.
export type ServerShutdownSettings = C.ServerShutdownSettings;

const [SettingsContext, useSettings] = serviceContext<SettingsContextValue>("useSettings", "SettingsProvider");
export { useSettings };

interface Write {
  success: [string, string];
  failure: string;
}

const WRITES = {
  cache: { success: ["Cache directory updated", "Cache directory has been updated successfully"], failure: "Failed to update cache directory" },
  backups: {
    success: ["Backups directory updated", "Backups directory has been updated successfully"],
    failure: "Failed to update backups directory",
  },
  curseforge: {
    success: ["CurseForge API key updated", "CurseForge API key has been updated successfully"],
    failure: "Failed to update CurseForge API key",
  },
  shutdown: {
    success: ["Server shutdown settings updated", "Server shutdown settings have been updated successfully"],
    failure: "Failed to update server shutdown settings",
  },
} satisfies Record<string, Write>;

// The application settings of the settings table, read and written through the back end. Every
// failing operation shows its error toast, keeps the text in lastError and rethrows; every
// successful write shows its toast and reloads the settings.
export function SettingsProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<AppSettingRow[]>([]);
  const [isLoading, setLoading] = useState(true);
  const [lastError, setLastError] = useState<string | null>(null);
  const [cacheDirectory, setCacheDir] = useState<string | null>(null);
  const mounted = useMountedRef();

  const fail = useCallback((title: string, e: unknown): never => {
    const text = errorText(e);
    toast.error(title, { description: text });
    if (mounted.current) setLastError(text);
    throw e;
  }, []);

  const read = useCallback(
    async <T,>(title: string, run: () => Promise<T>): Promise<T> => {
      setLastError(null);
      try {
        return await run();
      } catch (e) {
        return fail(title, e);
      }
    },
    [fail],
  );

  const getCacheDirectory = useCallback(async () => {
    const dir = await read("Failed to get cache directory", () => call("get_app_cache_directory"));
    const value = typeof dir === "string" && dir.length > 0 ? dir : null;
    if (mounted.current) setCacheDir(value);
    return value;
  }, [read]);

  const getBackupsDirectory = useCallback(
    async () => (await read("Failed to get backups directory", () => call("get_app_backups_directory"))) ?? "",
    [read],
  );
  const getCurseForgeApiKey = useCallback(
    async () => (await read("Failed to get CurseForge API key", () => call("get_app_curseforge_api_key"))) ?? "",
    [read],
  );

  const getServerShutdownSettings = useCallback(
    () => read("Failed to get server shutdown settings", () => call("get_app_server_shutdown_settings")),
    [read],
  );

  const loadSettings = useCallback(async () => {
    setLoading(true);
    setLastError(null);
    try {
      const rows = await call("get_all_app_settings");
      if (mounted.current) setSettings(Array.isArray(rows) ? rows : []);
    } catch (e) {
      toast.error("Failed to load settings", { description: errorText(e) });
      if (mounted.current) setLastError(errorText(e));
    } finally {
      if (mounted.current) setLoading(false);
    }
    await getCacheDirectory().catch(() => undefined);
  }, [getCacheDirectory]);

  const write = useCallback(
    async (w: Write, run: () => Promise<unknown>) => {
      setLastError(null);
      try {
        await run();
      } catch (e) {
        fail(w.failure, e);
      }
      toast.success(w.success[0], { description: w.success[1] });
      await loadSettings();
    },
    [fail, loadSettings],
  );

  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);

  const value = useMemo<SettingsContextValue>(
    () => ({
      settings,
      isLoading,
      lastError,
      cacheDirectory,
      clearError: () => setLastError(null),
      loadSettings,
      getCacheDirectory,
      setCacheDirectory: (path) =>
        write(WRITES.cache, async () => {
          await call("set_app_cache_directory", { path });
          setCacheDir(path.length > 0 ? path : null);
        }),
      getBackupsDirectory,
      setBackupsDirectory: (path) => write(WRITES.backups, () => call("set_app_backups_directory", { path })),
      getCurseForgeApiKey,
      setCurseForgeApiKey: (apiKey) => write(WRITES.curseforge, () => call("set_app_curseforge_api_key", { apiKey })),
      getServerShutdownSettings,
      // The dialog's fields over the stored ones; the back end's reader refuses a value of the wrong type.
      setServerShutdownSettings: (settings) => write(WRITES.shutdown, () => call("set_app_server_shutdown_settings", { settings })),
    }),
    [
      settings,
      isLoading,
      lastError,
      cacheDirectory,
      loadSettings,
      getCacheDirectory,
      getBackupsDirectory,
      getCurseForgeApiKey,
      getServerShutdownSettings,
      write,
    ],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
