import type { InstallationProgressEvent, SteamCmdLogLineEvent } from "../shell/contract";

export type { InstallationProgressEvent, SteamCmdLogLineEvent };
// The step shown: the event's, its progress a number (0 for one that is not).
export type InstallationProgress = Omit<InstallationProgressEvent, "installPath" | "progress"> & { progress: number };

import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { call, emitEvent, errorText } from "../shell";
import type * as C from "../shell/contract";
import { batchReads } from "./batch-reads";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

// A server without a folder is known to be missing without asking, so its status has no details.
export type InstallationCheck = Pick<C.InstallationStatus, "is_installed"> & Partial<C.InstallationStatus>;
export type ServerCacheInfo = C.ServerCacheInfo;


export interface OutputLine {
  line: string;
  source: "stdout" | "stderr";
  at: number;
}

export interface InstallationFlow {
  // null while unknown or after a failed check.
  installationStatus: InstallationCheck | null;
  installed: boolean;
  installing: boolean;
  checking: boolean;
  cacheDirectory: string;
  cacheInfo: ServerCacheInfo | null;
  progress: InstallationProgress | null;
  error: string | null;
  output: OutputLine[];
  checkInstallation: () => Promise<void>;
  reloadCacheDirectory: () => Promise<void>;
  install: () => Promise<void>;
  reset: () => void;
}

export const INSTALL_FIELDS_REQUIRED = "Install path and cache directory are required";
// Output arrives far faster than a page can draw; lines are handed to the view in batches.
const OUTPUT_FLUSH_MS = 100;

// An event of this flow's installation: one naming this install path, or one naming none.
export function isOwnEvent(payload: { installPath?: string } | null | undefined, installPath: string | undefined): boolean {
  if (!payload) return false;
  return payload.installPath === undefined || payload.installPath === installPath;
}

// The installation state of one install path: checked on creation and when the path changes, never
// while the server verifies; the install operation drives the back end's installation steps.
export function useServerInstallationFlow(
  installPath: string | undefined,
  opts: { autoCheck?: boolean; verifying?: boolean; collectOutput?: boolean } = {},
): InstallationFlow {
  const { autoCheck = true, verifying = false } = opts;
  // An answer primed when the profiles loaded draws the card's first frame with its final badge.
  const [installationStatus, setStatus] = useState<InstallationCheck | null>(() =>
    installPath ? (batchReads.installation.peek(installPath)?.value ?? null) : null,
  );
  const [checking, setChecking] = useState(false);
  const [cacheDirectory, setCacheDirectory] = useState("");
  const [cacheInfo, setCacheInfo] = useState<ServerCacheInfo | null>(null);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<InstallationProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [output, setOutput] = useState<OutputLine[]>([]);
  const generation = useRef(0);
  const installingRef = useRef(false);
  const pending = useRef<OutputLine[]>([]);
  const flushTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(flushTimer.current), []);

  // `primed`: the mount's check, which may use the answer read when the profiles loaded; every
  // other check reads afresh.
  const check = useCallback(
    async (primed: boolean) => {
      const mine = ++generation.current;
      if (!installPath) {
        setStatus({ is_installed: false });
        return;
      }
      const known = primed ? batchReads.installation.peek(installPath) : undefined;
      if (known) {
        setStatus(known.value);
        return;
      }
      setChecking(true);
      const status = await tryInvoke(
        "check the server installation",
        () => (primed ? batchReads.installation.readPrimed(installPath) : batchReads.installation.read(installPath)),
        null,
      );
      if (mine !== generation.current) return;
      setStatus(status);
      setChecking(false);
    },
    [installPath],
  );
  const checkInstallation = useCallback(() => check(false), [check]);
  const mounted = useRef(false);

  const loadCacheInfo = useCallback(async (dir: string) => {
    if (!dir) return;
    const info = await tryInvoke(
      "read the server cache",
      () => batchReads.cacheInfo.read(dir),
      null,
    );
    setCacheInfo(info);
  }, []);

  const reloadCacheDirectory = useCallback(async () => {
    const dir = await tryInvoke("read the cache directory", async () => (await batchReads.cacheDirectory.read("")) ?? "", "");
    setCacheDirectory(dir);
  }, []);

  useEffect(() => {
    const first = !mounted.current;
    mounted.current = true;
    if (autoCheck && !verifying) void check(first);
  }, [autoCheck, verifying, check]);
  useEffect(() => {
    void reloadCacheDirectory();
  }, [reloadCacheDirectory]);
  useEffect(() => {
    void loadCacheInfo(cacheDirectory);
  }, [cacheDirectory, loadCacheInfo]);

  useBackendEvent("installation_progress", (p) => {
    if (!installingRef.current || !isOwnEvent(p, installPath)) return;
    setProgress({ step: p.step, progress: Number(p.progress) || 0, message: p.message });
  });
  useBackendEvent("steamcmd_log_line", (p) => {
    // A line naming this path may arrive just after the install call returned.
    const named = p?.installPath !== undefined && p.installPath === installPath;
    if (!named && (!installingRef.current || !isOwnEvent(p, installPath))) return;
    pending.current.push({ line: p.line, source: p.source === "stderr" ? "stderr" : "stdout", at: Date.now() });
    if (flushTimer.current === undefined)
      flushTimer.current = setTimeout(() => {
        flushTimer.current = undefined;
        const batch = pending.current;
        pending.current = [];
        setOutput((prev) => prev.concat(batch));
      }, OUTPUT_FLUSH_MS);
  });

  const reset = useCallback(() => {
    if (installingRef.current) return;
    setProgress(null);
    setError(null);
    setOutput([]);
    pending.current = [];
  }, []);

  const install = useCallback(async () => {
    if (!installPath || !cacheDirectory) {
      setError(INSTALL_FIELDS_REQUIRED);
      throw new Error(INSTALL_FIELDS_REQUIRED);
    }
    installingRef.current = true;
    setInstalling(true);
    setError(null);
    setOutput([]);
    pending.current = [];
    // Each step the page sets is drawn before the next, however quickly they follow each other.
    const step = async (s: string, p: number, message: string) => {
      flushSync(() => setProgress({ step: s, progress: p, message }));
      await new Promise((r) => setTimeout(r, 0));
    };
    try {
      await step("Initializing", 0, "Preparing installation...");
      await step("Checking Cache", 5, "Checking cached server files...");
      const [info, outdated] = await Promise.all([
        call("get_server_cache_info", { cacheDirectory }),
        call("check_server_cache_update_needed", { cacheDirectory }),
      ]);
      setCacheInfo(info);
      if (!info?.exists || outdated === true) await step("Updating Cache", 10, "Cached files need updating...");
      else await step("Cache Ready", 20, "Using cached server files...");
      await step("Checking SteamCMD", 25, "Checking SteamCMD availability...");
      if ((await call("check_steamcmd_update_needed", { cacheDirectory })) === true) {
        await step("Downloading SteamCMD", 30, "Downloading SteamCMD...");
        await call("download_steamcmd", { cacheDirectory });
      }
      await call("install_ark_server", { cacheDirectory, installPath });
      await Promise.all([checkInstallation(), loadCacheInfo(cacheDirectory)]);
      setProgress((p) => (p?.step === "Complete" ? p : { step: "Complete", progress: 100, message: "Installation completed successfully!" }));
      try {
        await emitEvent("server_installation_complete", { installPath });
      } catch (e) {
        console.error("Failed to announce the finished installation:", e);
      }
    } catch (e) {
      const text = errorText(e);
      setError(text && text !== "Unknown error" ? text : "Installation failed");
      setProgress(null);
      throw e;
    } finally {
      installingRef.current = false;
      setInstalling(false);
    }
  }, [installPath, cacheDirectory, checkInstallation, loadCacheInfo]);

  return {
    installationStatus,
    installed: installationStatus?.is_installed === true,
    installing,
    checking,
    cacheDirectory,
    cacheInfo,
    progress,
    error,
    output,
    checkInstallation,
    reloadCacheDirectory,
    install,
    reset,
  };
}
