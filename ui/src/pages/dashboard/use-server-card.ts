import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { useNavigate } from "react-router";
import { call, errorText } from "../../shell";
import { useGlobalArkApiStatus } from "../../services/GlobalArkApiStatusProvider";
import { useGlobalPlayerData } from "../../services/GlobalPlayerDataProvider";
import { useGlobalRconConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useGlobalServerVersion } from "../../services/GlobalServerVersionProvider";
import { useProfileMetadata } from "../../services/ProfileMetadataProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import type { Profile } from "../../services/profile-record";
import { useServerInstallationFlow } from "../../services/server-installation-flow";
import { useServerResourceWatch } from "../../services/server-resource-watch";
import { useShutdown } from "../../services/ShutdownProvider";
import { useBackendEvent } from "../../services/use-event";
import { canModifyProfile, canVerifyFiles, cardBadge, cardState, folderPath, type CardInputs } from "./card-state";

export interface VerificationProgress {
  profileUuid: string;
  step: string;
  progress: number;
  message: string;
}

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

// Everything one card or row shows and does, derived from the page services.
export function useServerCard(profile: Profile) {
  const navigate = useNavigate();
  const { startServer } = useProfileContext();
  const { getStatus, statusInfo, refreshStatus } = useGlobalServerStatus();
  const shutdown = useShutdown();
  const { getMetadata } = useProfileMetadata();
  const { getConnectivity } = useGlobalRconConnectivity();
  const { getVersion } = useGlobalServerVersion();
  const { getPlayerData } = useGlobalPlayerData();
  const arkApi = useGlobalArkApiStatus();

  const trackingId = profile.trackingId;
  const status = trackingId ? getStatus(trackingId) : "Offline";
  const info = trackingId ? statusInfo[trackingId] : undefined;
  const shuttingDown = shutdown.isProfileShuttingDown(profile.uuid);
  const shutdownProgress = shutdown.getProfileShutdownProgress(profile.uuid);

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

  useBackendEvent<VerificationProgress>("verification_progress", (p) => {
    if (p?.profileUuid !== profile.uuid) return;
    setVerification(p);
    if (p.step === "Complete" || p.step === "Error") setTimeout(() => setVerification(null), 2000);
  });

  const installed = flow.installationStatus ? flow.installationStatus.is_installed : null;
  const inputs: CardInputs = {
    status,
    installing: flow.installing,
    wiping: false,
    verifying: statusVerifying || recheck,
    installed,
    updating: false,
    shuttingDown,
  };
  const state = cardState(inputs);
  const badge = cardBadge({
    ...inputs,
    verificationPercent: verification?.progress,
    shutdownPercent: shutdownProgress?.progress_percentage,
  });
  const running = status === "Online";
  const resources = useServerResourceWatch({
    trackingId,
    running,
    starting: status === "Starting",
    updating: false,
    stopping: status === "Stopping" || shuttingDown,
  });

  const refresh = useCallback(async () => {
    if (trackingId) await refreshStatus(trackingId);
  }, [trackingId, refreshStatus]);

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
      }
    },
    [profile.installPath],
  );

  const canVerify = canVerifyFiles(installed, state);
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
      void flow.checkInstallation();
      void refresh();
    } catch (e) {
      toast.dismiss(pending);
      toast.error("Verification failed", { description: verificationFailureText(e) });
    } finally {
      setVerification(null);
    }
  }, [canVerify, profile.uuid, flow.checkInstallation, refresh]);

  // The install button starts from a clean flow.
  const openInstall = useCallback(() => {
    flow.reset();
    setInstallOpen(true);
  }, [flow.reset]);

  const configure = useCallback(() => navigate(`/configure?id=${profile.uuid}`), [navigate, profile.uuid]);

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
    activeSessionId: shutdown.getActiveSessionId(profile.uuid),
    verification,
    verifying: state === "verifying",
    startBusy,
    canVerify,
    flow,
    installOpen,
    setInstallOpen,
    openInstall,
    verifyFiles,
    canModify: canModifyProfile(state),
    metadata,
    rconConnected: getConnectivity(profile.uuid),
    version: trackingId ? getVersion(trackingId) : null,
    players: getPlayerData(profile.uuid),
    resources,
    pluginFramework: arkApi.arkApiStatuses[profile.uuid] === true,
    start,
    refresh,
    openFolder,
    configure,
  };
}

export type ServerCardModel = ReturnType<typeof useServerCard>;
