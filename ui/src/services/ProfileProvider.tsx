import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call, errorText } from "../shell";
import { batchReads } from "./batch-reads";
import { serviceContext } from "./context";
import { mergeProfileLists, newProfileUuid, newTrackingId, toBackendProfile, toPageProfile, type PageProfile } from "./profile-record";
import { serverStatusService } from "./server-status-service";
import { tryInvoke } from "./try-invoke";

export interface ProfileContextValue {
  profiles: PageProfile[];
  selectedProfile: PageProfile | null;
  isLoaded: boolean;
  // Reads the stored profiles again and takes what changed elsewhere (made, renamed or deleted by
  // another page or by command); a failed read keeps the list.
  reloadProfiles: () => Promise<void>;
  selectProfile: (profile: PageProfile | null) => void;
  // Rejects with "Failed to create profile: " and the back end's text.
  addProfile: (profile: PageProfile) => Promise<PageProfile>;
  updateProfile: (profile: PageProfile) => Promise<void>;
  // Puts a record the back end already stored in place of the list's entry, writing nothing.
  replaceProfile: (profile: PageProfile) => void;
  // Rejects with "Failed to delete profile: " and the back end's text, after a toast saying so.
  deleteProfile: (uuid: string) => Promise<void>;
  startServer: (profileUuid: string) => Promise<void>;
  stopServer: (trackingId: string) => Promise<void>;
  refreshServerStatus: (trackingId: string) => Promise<void>;
  refreshAllServerStatuses: () => Promise<void>;
}

const [ProfileContext, useProfileContext] = serviceContext<ProfileContextValue>("useProfileContext", "ProfileProvider");
export { useProfileContext };

export const REGISTER_DELAY_MS = 1000;

export async function registerAll(profiles: PageProfile[]) {
  await tryInvoke(
    "register server statuses",
    () => serverStatusService.registerServers(registrationsOf(profiles)),
    undefined,
  );
}

// The status registrations of the profiles that have a tracking id.
export function registrationsOf(profiles: PageProfile[]) {
  return profiles
    .filter((p) => p.trackingId)
    .map((p) => ({ trackingId: p.trackingId!, profileName: p.name, installPath: p.installPath }));
}

export function ProfileProvider({ children }: { children: ReactNode }) {
  const [profiles, setProfiles] = useState<PageProfile[]>([]);
  const [isLoaded, setLoaded] = useState(false);
  const [selectedProfile, setSelected] = useState<PageProfile | null>(null);

  const load = useCallback(async (): Promise<PageProfile[]> => {
    // A failed list leaves the list empty.
    const converted = await tryInvoke(
      "load profiles",
      async () => ((await call("list_profiles")) ?? []).map(toPageProfile),
      [],
    );
    // The dashboard's cards ask for these as they mount: asked now, the answer is there by then.
    batchReads.installation.prime(converted.flatMap((p) => (p.installPath ? [p.installPath] : [])));
    setProfiles(converted);
    setLoaded(true);
    return converted;
  }, []);

  // The list as last rendered, and a count of this page's own changes to it: a re-read that began
  // before one of them ended is stale and dropped.
  const current = useRef(profiles);
  current.current = profiles;
  const edits = useRef(0);
  const edited = useCallback((update: (list: PageProfile[]) => PageProfile[]) => {
    edits.current += 1;
    setProfiles(update);
  }, []);

  const reloadProfiles = useCallback(async () => {
    const startedAt = edits.current;
    let fresh: PageProfile[];
    try {
      fresh = ((await call("list_profiles")) ?? []).map(toPageProfile);
    } catch (e) {
      console.error("Failed to reload profiles:", e);
      return;
    }
    if (edits.current !== startedAt) return;
    const change = mergeProfileLists(current.current, fresh);
    if (change.list === current.current) return;
    current.current = change.list;
    setProfiles(change.list);
    setSelected((s) => (s ? (change.list.find((p) => p.uuid === s.uuid) ?? null) : s));
    for (const p of change.removed)
      if (p.trackingId) await tryInvoke("unregister server status", () => serverStatusService.unregisterServer(p.trackingId!), undefined);
    for (const p of [...change.added, ...change.changed])
      if (p.trackingId) {
        await tryInvoke("register server status", () => serverStatusService.registerServer(p.trackingId!, p.name, p.installPath), undefined);
        await tryInvoke("refresh server status", () => serverStatusService.refreshServerStatus(p.trackingId!), undefined);
      }
  }, []);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let cancelled = false;
    void load().then((list) => {
      if (cancelled) return;
      timer = setTimeout(() => void registerAll(list), REGISTER_DELAY_MS);
    });
    return () => {
      cancelled = true;
      if (timer) clearTimeout(timer);
    };
  }, [load]);

  const addProfile = useCallback(async (profile: PageProfile) => {
    const created: PageProfile = { ...profile, uuid: newProfileUuid(), trackingId: newTrackingId() };
    created.tracking_id = created.trackingId!;
    try {
      await call("create_profile", { profile: toBackendProfile(created) });
    } catch (e) {
      throw `Failed to create profile: ${errorText(e)}`;
    }
    // A re-read that ran while the profile was being made may have listed it already.
    edited((list) => (list.some((p) => p.uuid === created.uuid) ? list : [...list, created]));
    await tryInvoke(
      "register server status",
      () => serverStatusService.registerServer(created.tracking_id, created.name, created.installPath),
      undefined,
    );
    return created;
  }, [edited]);

  const replaceProfile = useCallback((profile: PageProfile) => {
    const page = toPageProfile(toBackendProfile(profile));
    edited((list) => list.map((p) => (p.uuid === profile.uuid ? page : p)));
    setSelected((s) => (s && s.uuid === profile.uuid ? page : s));
  }, [edited]);

  const updateProfile = useCallback(async (profile: PageProfile) => {
    try {
      await call("update_profile", { profile: toBackendProfile(profile) });
    } catch (e) {
      toast.error(`Failed to update profile: ${errorText(e)}`);
      return;
    }
    replaceProfile(profile);
  }, [replaceProfile]);

  const deleteProfile = useCallback(
    async (uuid: string) => {
      const existing = profiles.find((p) => p.uuid === uuid);
      try {
        await call("delete_profile", { uuid });
      } catch (e) {
        const text = `Failed to delete profile: ${errorText(e)}`;
        toast.error(text);
        throw text;
      }
      edited((list) => list.filter((p) => p.uuid !== uuid));
      setSelected((s) => (s && s.uuid === uuid ? null : s));
      const trackingId = existing?.trackingId;
      if (trackingId)
        await tryInvoke("unregister server status", () => serverStatusService.unregisterServer(trackingId), undefined);
    },
    [profiles, edited],
  );

  const startServer = useCallback(
    async (profileUuid: string) => {
      try {
        await call("start_server", { profileUuid });
      } catch (e) {
        // The back end sets Offline on its own failures; a refusal such as "already running" must
        // not, so the status is read again instead of written.
        const trackingId = profiles.find((p) => p.uuid === profileUuid)?.trackingId;
        if (trackingId)
          await tryInvoke("refresh server status", () => serverStatusService.refreshServerStatus(trackingId), undefined);
        const text = errorText(e);
        throw text.startsWith("Failed to start server: ") ? text : `Failed to start server: ${text}`;
      }
    },
    [profiles],
  );

  const stopServer = useCallback(async (trackingId: string) => {
    try {
      await call("stop_server", { trackingId });
    } catch (e) {
      throw `Failed to stop server: ${errorText(e)}`;
    }
  }, []);

  const refreshServerStatus = useCallback(async (trackingId: string) => {
    await tryInvoke("refresh server status", () => serverStatusService.refreshServerStatus(trackingId), undefined);
  }, []);

  const refreshAllServerStatuses = useCallback(async () => {
    await tryInvoke("refresh server statuses", () => serverStatusService.refreshAllServerStatuses(), undefined);
  }, []);

  const value = useMemo<ProfileContextValue>(
    () => ({
      profiles,
      selectedProfile,
      isLoaded,
      reloadProfiles,
      selectProfile: setSelected,
      addProfile,
      updateProfile,
      replaceProfile,
      deleteProfile,
      startServer,
      stopServer,
      refreshServerStatus,
      refreshAllServerStatuses,
    }),
    [profiles, selectedProfile, isLoaded, reloadProfiles, addProfile, updateProfile, replaceProfile, deleteProfile, startServer, stopServer, refreshServerStatus, refreshAllServerStatuses],
  );
  return <ProfileContext.Provider value={value}>{children}</ProfileContext.Provider>;
}
