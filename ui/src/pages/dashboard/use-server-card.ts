import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { useNavigate } from "react-router";
import { call, errorText } from "../../shell";
import { useGlobalArkApiStatus } from "../../services/GlobalArkApiStatusProvider";
import { useProfilePlayerData } from "../../services/GlobalPlayerDataProvider";
import { queryConnectivity, useProfileConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useServerStatus } from "../../services/GlobalServerStatusProvider";
import { useServerVersionEntry } from "../../services/GlobalServerVersionProvider";
import { useProfileMetadata } from "../../services/ProfileMetadataProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import type { PageProfile } from "../../services/profile-record";
import { useServerInstallationFlow } from "../../services/server-installation-flow";
import { useServerResourceWatch } from "../../services/server-resource-watch";
import { mappedUpdatePercent, updateCheckCaption } from "../../services/auto-update-sessions";
import { useProfileAutoUpdate } from "../../services/AutoUpdateProvider";
import { useProfileWipe } from "../../services/ServerWipeProvider";
import { useProfileShutdown } from "../../services/ShutdownProvider";
import { mappedWipePercent } from "../../services/wipe-sessions";
import type { Connectivity } from "../../services/rcon-connectivity";
import { idleQueue } from "../../services/idle-queue";
import { useBackendEvent } from "../../services/use-event";
import { canModifyProfile, canVerifyFiles, cardBadge, cardState, folderPath, type CardInputs } from "./card-state";
import { useAutomatedSchedules } from "./use-schedules";
import type { VerificationProgress } from "../../services/verification-progress";

const START_PREFIX = "Failed to start server: ";

// The toast a failed verification shows: a corrupted installation gets its own advice.
export function verificationFailureText(error: unknown): string {
  const text = errorText(error) || "Failed to verify server files";
  return /state is 0x6|corrupted/.test(text) ? "Server installation is corrupted. Please try reinstalling the server." : text;
}

// The text of a failed start with its prefix exactly once.
export function startFailureText(error: unknown): string {
  const text = errorText(error);
  return text.startsWith(START_PREFIX) ? text : START_PREFIX + text;
}

export const VERSION_RETRY_MS = 2_000;

// How long a server may stay "Stopping" once its countdown (if any) is over: the save and the exit
// take seconds. Past that the shutdown went astray (its command reached no server, or the server
// hangs) and the card offers to end the process.
export const STOP_GRACE_MS = 60_000;

// True once `active` has held for `after` milliseconds without a break.
export function useHeldFor(active: boolean, after: number): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    setHeld(false);
    if (!active) return;
    const timer = setTimeout(() => setHeld(true), after);
    return () => clearTimeout(timer);
  }, [active, after]);
  return active && held;
}

// A server's version: when the service is ready and has none for it, it is asked again at once and
// once more a little later (a server just installed or updated writes its version late).
export function useServerVersion(trackingId: string | undefined): string | null {
  const { version, isInitialized, refreshVersion } = useServerVersionEntry(trackingId);
  const missing = !version;
  useEffect(() => {
    if (!isInitialized || !trackingId || !missing) return;
    void refreshVersion(trackingId);
    const retry = setTimeout(() => void refreshVersion(trackingId), VERSION_RETRY_MS);
    return () => clearTimeout(retry);
  }, [isInitialized, trackingId, missing, refreshVersion]);
  return version;
}

// After the first paint, where the browser is idle: the idle work of all cards runs in one idle
// callback, so that their reads go out as one batch.
export const whenIdle = idleQueue();

// The RCON connection of a profile: the connectivity service's value when it has one, else the
// answer of a query of this card's own, made once the page is idle (and batched with the others').
export function useRconConnected(profileUuid: string): Connectivity {
  const shared = useProfileConnectivity(profileUuid);
  const [own, setOwn] = useState<Connectivity>(undefined);
  useEffect(() => {
    let live = true;
    const cancel = whenIdle(() => {
      void queryConnectivity(profileUuid).then((state) => live && setOwn(state));
    });
    return () => {
      live = false;
      cancel();
    };
  }, [profileUuid]);
  return shared !== undefined ? shared : own;
}

const CORRUPTED = "Server installation is corrupted. Please try reinstalling the server.";

// Everything one card or row shows and does, derived from the page services. Each service is
// read through its per-server view, so one server's change redraws only that server's card.
export function useServerCard(profile: PageProfile) {
  const navigate = useNavigate();
  const { startServer } = useProfileContext();
  const trackingId = profile.trackingId;
  const { status, info, refresh } = useServerStatus(trackingId);
  const shutdown = useProfileShutdown(profile.uuid);
  const update = useProfileAutoUpdate(profile.uuid);
  const wipe = useProfileWipe(profile.uuid);
  const { getMetadata, metadata: readMetadata } = useProfileMetadata();
  const rconConnected = useRconConnected(profile.uuid);
  const version = useServerVersion(trackingId);
  const players = useProfilePlayerData(profile.uuid);
  const arkApi = useGlobalArkApiStatus();

  const shuttingDown = shutdown.shuttingDown;
  const shutdownProgress = shutdown.progress;

  const [recheck, setRecheck] = useState(false);
  const statusVerifying = status === "Verifying";
  const flow = useServerInstallationFlow(profile.installPath, { autoCheck: true, verifying: statusVerifying });
  const [verification, setVerification] = useState<VerificationProgress | null>(null);
  const [startBusy, setStartBusy] = useState(false);
  const [installOpen, setInstallOpen] = useState(false);

  // Leaving "Verifying" re-checks the installation and counts as verifying until that ends, so
  // the badge does not flash "Not Installed" in between.
  const wasVerifying = useRef(statusVerifying);
  useEffect(() => {
    if (wasVerifying.current && !statusVerifying) {
      setRecheck(true);
      void flow.checkInstallation().finally(() => setRecheck(false));
    }
    wasVerifying.current = statusVerifying;
  }, [statusVerifying, flow.checkInstallation]);

  useBackendEvent("verification_progress", (p) => {
    if (p?.profileUuid !== profile.uuid) return;
    setVerification({ ...p, progress: p.progress ?? 0 });
    if (p.step === "Complete" || p.step === "Error") setTimeout(() => setVerification(null), 2000);
  });

  const installed = flow.installationStatus ? flow.installationStatus.is_installed : null;
  const inputs: CardInputs = {
    status,
    installing: flow.installing,
    wiping: wipe.wiping,
    verifying: statusVerifying || recheck,
    installed,
    updating: update.updating,
    shuttingDown,
  };
  const state = cardState(inputs);
  const shutdownPercent = shutdownProgress?.progress_percentage;
  const updatePercent = update.progress ? mappedUpdatePercent(update.progress, shutdownPercent) : undefined;
  const wipePercent = mappedWipePercent(wipe.session, shutdownPercent);
  const checkCaption = status === "CheckingUpdates" || update.check ? updateCheckCaption(update.check) : undefined;
  const badge = cardBadge({
    ...inputs,
    verificationPercent: verification?.progress,
    shutdownPercent,
    updatePercent,
    wipePercent,
    checkCaption,
  });
  const running = status === "Online";
  const countingDown = shutdownProgress?.session?.shutdown_status === "Countdown";
  const stopOverdue = useHeldFor(status === "Stopping" && !countingDown, STOP_GRACE_MS);
  const kill = useCallback(async () => {
    try {
      await call("kill_server_process", { profileUuid: profile.uuid, restartOnComplete: false, checkForUpdates: false });
      toast.success("Server process terminated");
    } catch (e) {
      toast.error(`Failed to kill server process: ${errorText(e)}`);
    }
    void refresh();
  }, [profile.uuid, refresh]);
  const schedules = useAutomatedSchedules(profile.uuid, profile.installPath, running, whenIdle);
  const resources = useServerResourceWatch({
    trackingId,
    running,
    starting: status === "Starting",
    updating: update.updating || status === "Updating",
    stopping: status === "Stopping" || shuttingDown,
  });

  const start = useCallback(async () => {
    setStartBusy(true);
    try {
      await startServer(profile.uuid);
    } catch (e) {
      toast.error(startFailureText(e));
    } finally {
      setStartBusy(false);
    }
  }, [startServer, profile.uuid]);

  const openFolder = useCallback(
    async (subPath?: string) => {
      if (!profile.installPath) return;
      try {
        await call("shell_open", { path: folderPath(profile.installPath, subPath) });
      } catch (e) {
        console.error("Failed to open folder:", e);
        toast.error(errorText(e));
      }
    },
    [profile.installPath],
  );

  // The install button starts from a clean flow.
  const openInstall = useCallback(() => {
    flow.reset();
    setInstallOpen(true);
  }, [flow.reset]);

  const configure = useCallback(() => navigate(`/configure?id=${profile.uuid}`), [navigate, profile.uuid]);

  const canVerify = canVerifyFiles(installed, state);
  const { checkInstallation } = flow;
  const verifyFiles = useCallback(async () => {
    if (!canVerify) {
      toast.error("Cannot verify files", { description: "Server must be offline to verify game files" });
      return;
    }
    setVerification(null);
    const pending = toast.info("Verifying game files", { description: "Starting file verification...", duration: Infinity });
    try {
      await call("verify_server_files", { profileUuid: profile.uuid });
      toast.dismiss(pending);
      toast.success("Verification complete", { description: "Server files verified successfully" });
      await checkInstallation();
      await refresh();
    } catch (e) {
      toast.dismiss(pending);
      const text = errorText(e) || "Failed to verify server files";
      const corrupted = text.includes("state is 0x6") || text.includes("corrupted");
      toast.error("Verification failed", { description: corrupted ? CORRUPTED : text });
    } finally {
      setVerification(null);
    }
  }, [canVerify, profile.uuid, checkInstallation, refresh]);

  const metadata = getMetadata(profile.uuid);
  return {
    profile,
    status,
    info,
    state,
    badge,
    installed,
    running,
    shuttingDown,
    shutdownProgress,
    stopOverdue,
    kill,
    activeSessionId: shutdown.activeSessionId,
    updating: update.updating,
    updateProgress: update.progress,
    updatePercent,
    updateCheck: update.check,
    wipeSession: wipe.session,
    wiping: wipe.wiping,
    wipePercent,
    schedules,
    verification,
    verifying: state === "verifying",
    startBusy,
    canVerify,
    flow,
    installOpen,
    setInstallOpen,
    openInstall,
    canModify: canModifyProfile(state),
    metadata,
    // Read from the configuration (not the defaults shown before the first read).
    metadataLoaded: profile.uuid in readMetadata,
    rconConnected,
    version,
    players,
    resources,
    pluginFramework: arkApi.arkApiStatuses[profile.uuid] === true,
    start,
    refresh,
    openFolder,
    configure,
    verifyFiles,
  };
}

export type ServerCardModel = ReturnType<typeof useServerCard>;
