import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../shell";
import { tryInvoke } from "./try-invoke";

export interface InstallationStatus {
  is_installed: boolean;
  has_executable?: boolean;
  has_server_files?: boolean;
  installation_path?: string;
}

export interface InstallationFlow {
  // null while unknown or after a failed check.
  installationStatus: InstallationStatus | null;
  installed: boolean;
  installing: boolean;
  checking: boolean;
  checkInstallation: () => Promise<void>;
}

// The installation state of one install path, as a card needs it: checked on creation and when
// the path changes, never while the server verifies. Installing runs from the install dialog.
export function useServerInstallationFlow(
  installPath: string | undefined,
  opts: { autoCheck?: boolean; verifying?: boolean } = {},
): InstallationFlow {
  const { autoCheck = true, verifying = false } = opts;
  const [installationStatus, setStatus] = useState<InstallationStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const generation = useRef(0);

  const checkInstallation = useCallback(async () => {
    const mine = ++generation.current;
    if (!installPath) {
      setStatus({ is_installed: false });
      return;
    }
    setChecking(true);
    const status = await tryInvoke(
      "check the server installation",
      async () => (await call("check_server_installation_status", { installPath })) as InstallationStatus,
      null,
    );
    if (mine !== generation.current) return;
    setStatus(status);
    setChecking(false);
  }, [installPath]);

  useEffect(() => {
    if (autoCheck && !verifying) void checkInstallation();
  }, [autoCheck, verifying, checkInstallation]);

  return {
    installationStatus,
    installed: installationStatus?.is_installed === true,
    installing: false,
    checking,
    checkInstallation,
  };
}
