import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { useSettings } from "../../services/SettingsProvider";
import { useBackendEvent } from "../../services/use-event";
import { call, errorText } from "../../shell";
import { finishedInstalling, steamCmdBadgeState, STEAMCMD_BADGE, type SteamCmdInstallStatus } from "./steamcmd-status";

export const STEAMCMD_STATUS_EVENT = "steamcmd_status_changed";

function normalise(raw: Partial<SteamCmdInstallStatus> | null | undefined): SteamCmdInstallStatus {
  const r = raw ?? {};
  return { is_installed: r.is_installed === true, is_installing: r.is_installing === true };
}

export function SteamCmdStatus() {
  const { cacheDirectory } = useSettings();
  const [status, setStatusState] = useState<SteamCmdInstallStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const latest = useRef<SteamCmdInstallStatus | null>(null);

  // Every change goes through here, so the end of one installation gives one toast.
  const apply = useCallback((next: SteamCmdInstallStatus | null) => {
    if (next && finishedInstalling(latest.current, next))
      toast.success("SteamCMD installed", { description: "SteamCMD has been installed successfully." });
    latest.current = next;
    setStatusState(next);
  }, []);

  const read = useCallback(
    async (dir: string) => {
      try {
        apply(normalise(await call("get_steamcmd_install_status", { cacheDirectory: dir })));
      } catch (e) {
        console.error("Failed to check SteamCMD installation:", e);
        apply(null);
      }
    },
    [apply],
  );

  useEffect(() => {
    if (!cacheDirectory) return;
    let current = true;
    setChecking(true);
    void read(cacheDirectory).finally(() => current && setChecking(false));
    return () => {
      current = false;
    };
  }, [cacheDirectory, read]);

  useBackendEvent(STEAMCMD_STATUS_EVENT, (payload) => apply(normalise(payload)));

  const install = async () => {
    if (!cacheDirectory) {
      toast.error("Cache directory not set", { description: "Please set a cache directory in settings first." });
      return;
    }
    apply({ is_installed: latest.current?.is_installed === true, is_installing: true });
    toast.info("Installing SteamCMD", { description: "Downloading and initializing SteamCMD..." });
    try {
      await call("download_steamcmd", { cacheDirectory });
      // The end event normally came first; this read covers one lost with a reconnect.
      await read(cacheDirectory);
    } catch (e) {
      const text = errorText(e);
      // Another installation runs; its events end the installing state.
      if (text.includes("already in progress")) return;
      toast.error("Installation failed", { description: text });
      apply({ is_installed: latest.current?.is_installed === true, is_installing: false });
    }
  };

  const state = steamCmdBadgeState(cacheDirectory, checking, status);
  if (state === "unknown") return null;
  const { text, hint, colour, pulse } = STEAMCMD_BADGE[state];
  const clickable = state === "not-installed";
  return (
    <span
      className={`badge badge-${colour}${pulse ? " pulse" : ""}${clickable ? " clickable" : ""}`}
      title={hint}
      data-testid="steamcmd-badge"
      role={clickable ? "button" : undefined}
      tabIndex={clickable ? 0 : undefined}
      onClick={clickable ? () => void install() : undefined}
      onKeyDown={
        clickable
          ? (e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                void install();
              }
            }
          : undefined
      }
    >
      {text}
    </span>
  );
}
