import { useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { askQuestion, call, errorText } from "../shell";
import { failedCheck, UNKNOWN_RUNNING_VERSION, UPDATE_CHECK_INTERVAL_MS, type AppUpdateInfo } from "./app-version";
import { serviceContext } from "./context";
import { readRestartImpact, restartImpactText } from "./restart-impact";

export interface VersionValue {
  // Empty until the back end has answered.
  currentVersion: string;
  isUpdateAvailable: boolean;
  latestVersion: string | null;
  updateInfo: AppUpdateInfo | null;
  // Why the last check found nothing, in the back end's words ("This build updates from its
  // source: ..."); null after a check that was answered.
  checkFailure: string | null;
  checkForUpdates: () => Promise<void>;
  // Opens the update dialog, only while an update is available.
  openUpdateModal: () => void;
  isUpdateModalOpen: boolean;
  setUpdateModalOpen: (open: boolean) => void;
  isInstalling: boolean;
  installUpdate: () => Promise<void>;
}

const [VersionContext, useVersionService] = serviceContext<VersionValue>("useVersion", "VersionProvider");
export const useVersion = useVersionService;

// The failure of the last check, or null; also outside the provider, where no check is made.
export function useUpdateCheckFailure(): string | null {
  return useContext(VersionContext)?.checkFailure ?? null;
}

export function VersionProvider({ children }: { children: ReactNode }) {
  const [currentVersion, setCurrentVersion] = useState("");
  const [updateInfo, setUpdateInfo] = useState<AppUpdateInfo | null>(null);
  const [checkFailure, setCheckFailure] = useState<string | null>(null);
  const [isUpdateModalOpen, setModalOpen] = useState(false);
  const [isInstalling, setInstalling] = useState(false);
  const known = useRef("");
  known.current = currentVersion;

  useEffect(() => {
    let live = true;
    call("get_current_app_version")
      .then((v) => live && setCurrentVersion(typeof v === "string" && v ? v : UNKNOWN_RUNNING_VERSION))
      .catch((e) => {
        console.error("Failed to read the application version:", e);
        if (live) setCurrentVersion(UNKNOWN_RUNNING_VERSION);
      });
    return () => {
      live = false;
    };
  }, []);

  const checkForUpdates = useCallback(async () => {
    try {
      setUpdateInfo(await call("check_for_app_update"));
      setCheckFailure(null);
    } catch (e) {
      console.warn("Failed to check for application updates:", errorText(e));
      setUpdateInfo(failedCheck(known.current));
      setCheckFailure(errorText(e));
    }
  }, []);

  const versionKnown = currentVersion !== "";
  useEffect(() => {
    if (!versionKnown) return;
    void checkForUpdates();
    const timer = setInterval(() => void checkForUpdates(), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [versionKnown, checkForUpdates]);

  const isUpdateAvailable = updateInfo?.available === true;
  const openUpdateModal = useCallback(() => {
    if (isUpdateAvailable) setModalOpen(true);
  }, [isUpdateAvailable]);
  const setUpdateModalOpen = useCallback((open: boolean) => {
    if (!open) setModalOpen(false);
  }, []);

  const installUpdate = useCallback(async () => {
    // The update restarts the manager: what that would end is said first, and nothing is installed
    // unless the operator goes on.
    const ending = await readRestartImpact();
    if (ending.length > 0) {
      const go = await askQuestion({
        title: "Install Update",
        kind: "warning",
        message: `${restartImpactText(ending)}\n\nThe update restarts the Server Manager. Install it now?`,
        okLabel: "Install and Restart",
        cancelLabel: "Not Now",
      }).catch((e) => {
        console.error("Failed to ask about the update's restart:", e);
        return false;
      });
      if (!go) return;
    }
    setInstalling(true);
    try {
      // On success the installer takes over and the application goes away.
      await call("download_and_install_update");
    } catch (e) {
      console.error("Failed to install update:", e);
      toast.error(`Failed to install update: ${errorText(e)}`);
      setInstalling(false);
    }
  }, []);

  const value = useMemo<VersionValue>(
    () => ({
      currentVersion,
      isUpdateAvailable,
      latestVersion: updateInfo?.latest_version ?? null,
      updateInfo,
      checkFailure,
      checkForUpdates,
      openUpdateModal,
      isUpdateModalOpen: isUpdateModalOpen && isUpdateAvailable,
      setUpdateModalOpen,
      isInstalling,
      installUpdate,
    }),
    [currentVersion, isUpdateAvailable, updateInfo, checkFailure, checkForUpdates, openUpdateModal, isUpdateModalOpen, setUpdateModalOpen, isInstalling, installUpdate],
  );
  return <VersionContext.Provider value={value}>{children}</VersionContext.Provider>;
}
