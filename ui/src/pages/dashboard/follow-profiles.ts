import { useEffect, useRef } from "react";
import { useProfileMetadata } from "../../services/ProfileMetadataProvider";
import { useProfileContext } from "../../services/ProfileProvider";

// How often the shown dashboard asks for the profile list: one light command, nothing per card.
export const PROFILE_RELOAD_MS = 3000;

// The dashboard follows changes made elsewhere. Coming back to it (from a server's configuration
// page, where its ports may have changed) it reads the profiles and their launch settings again;
// while it shows, a profile made, renamed or deleted by another window or by command appears
// within a few seconds.
export function useFollowProfiles(periodMs = PROFILE_RELOAD_MS) {
  const { isLoaded, reloadProfiles } = useProfileContext();
  const { refresh } = useProfileMetadata();
  // Loaded before this dashboard mounted: the operator came back from another page.
  const returning = useRef(isLoaded);
  const refreshOnReturn = useRef(refresh);
  refreshOnReturn.current = refresh;

  useEffect(() => {
    if (!returning.current) return;
    void reloadProfiles();
    void refreshOnReturn.current();
  }, [reloadProfiles]);

  useEffect(() => {
    let busy = false;
    const reload = () => {
      if (busy || document.visibilityState !== "visible") return;
      busy = true;
      void reloadProfiles().finally(() => (busy = false));
    };
    const timer = setInterval(reload, periodMs);
    document.addEventListener("visibilitychange", reload);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", reload);
    };
  }, [reloadProfiles, periodMs]);
}
