import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../shell";
import type { Profile, RconManagerResponse, ServerGroup } from "../shell/contract";
import { tryInvoke } from "./try-invoke";

// An installed server as the RCON and scheduler pages list it.
export type InstalledServer = Pick<Profile, "uuid" | "name"> & Partial<Pick<Profile, "install_path">>;

export type { ServerGroup };

// The list of an RCON manager reply that succeeded and carries one, else empty.
export function listOf<T>(reply: RconManagerResponse<T[]> | null): T[] {
  return reply?.success === true && reply.data ? reply.data : [];
}

export async function loadServerProfiles(): Promise<InstalledServer[]> {
  return listOf(await tryInvoke("load RCON server profiles", () => call("get_rcon_server_profiles", {}), null));
}

export async function loadServerGroups(): Promise<ServerGroup[]> {
  return listOf(await tryInvoke("load server groups", () => call("get_server_groups", {}), null));
}

// The profiles whose installation exists, checked side by side; a profile without a folder, or
// whose check fails, is not installed.
export async function installedOf(profiles: readonly InstalledServer[]): Promise<InstalledServer[]> {
  const checks = await Promise.all(
    profiles.map(async (p) => {
      const installPath = p.install_path;
      if (!installPath) return false;
      const status = await tryInvoke("check server installation", () => call("check_server_installation_status", { installPath }), null);
      return status?.is_installed === true;
    }),
  );
  return profiles.filter((_, i) => checks[i]);
}

// The RCON server profiles and the installed ones among them; `installed` is null until the first
// set of checks has finished, and only the latest set is applied.
export function useInstalledServers(): { profiles: InstalledServer[]; installed: InstalledServer[] | null; reload: () => Promise<void> } {
  const [profiles, setProfiles] = useState<InstalledServer[] | null>(null);
  const [installed, setInstalled] = useState<InstalledServer[] | null>(null);
  const generation = useRef(0);
  const reload = useCallback(async () => setProfiles(await loadServerProfiles()), []);
  useEffect(() => {
    void reload();
  }, [reload]);
  useEffect(() => {
    if (!profiles) return;
    const mine = ++generation.current;
    void installedOf(profiles).then((list) => {
      if (generation.current === mine) setInstalled(list);
    });
    return () => {
      generation.current++;
    };
  }, [profiles]);
  return { profiles: profiles ?? [], installed, reload };
}
