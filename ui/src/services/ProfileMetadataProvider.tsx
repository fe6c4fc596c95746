import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../shell";
import { serviceContext } from "./context";
import {
  defaultMetadata,
  metadataFromCmdline,
  metadataFromIni,
  uniqueMaps as collectMaps,
  type CmdlineConfig,
  type IniFilesRaw,
  type ProfileMetadata,
} from "./metadata";
import { useProfileContext } from "./ProfileProvider";

export interface ProfileMetadataValue {
  metadata: Record<string, ProfileMetadata>;
  loading: boolean;
  uniqueMaps: string[];
  getMetadata: (uuid: string) => ProfileMetadata;
  refresh: () => Promise<void>;
  refreshProfile: (uuid: string, installPath?: string) => Promise<void>;
}

const [MetadataContext, useProfileMetadata] = serviceContext<ProfileMetadataValue>(
  "useProfileMetadata",
  "ProfileMetadataProvider",
);
export { useProfileMetadata };

const BATCH = 5;

export async function loadMetadata(uuid: string, installPath: string): Promise<ProfileMetadata> {
  const base = defaultMetadata(uuid);
  const [cmd, ini] = await Promise.allSettled([
    invoke<CmdlineConfig>("read_cmdline_config", { installPath }),
    invoke<IniFilesRaw>("read_ini_files_raw", { installPath }),
  ]);
  if (cmd.status === "fulfilled" && cmd.value) Object.assign(base, metadataFromCmdline(cmd.value));
  else if (cmd.status === "rejected") console.error("Failed to read command line config:", cmd.reason);
  if (ini.status === "fulfilled" && ini.value) Object.assign(base, metadataFromIni(ini.value));
  else if (ini.status === "rejected") console.error("Failed to read INI files:", ini.reason);
  return base;
}

export function ProfileMetadataProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const [metadata, setMetadata] = useState<Record<string, ProfileMetadata>>({});
  const [loading, setLoading] = useState(false);
  const loaded = useRef(new Set<string>());

  const loadSome = useCallback(async (targets: { uuid: string; installPath?: string }[]) => {
    setLoading(true);
    try {
      for (let i = 0; i < targets.length; i += BATCH) {
        const group = targets.slice(i, i + BATCH);
        const results = await Promise.all(
          group.map((t) => (t.installPath ? loadMetadata(t.uuid, t.installPath) : Promise.resolve(defaultMetadata(t.uuid)))),
        );
        setMetadata((m) => {
          const next = { ...m };
          for (const r of results) next[r.uuid] = r;
          return next;
        });
        for (const r of results) loaded.current.add(r.uuid);
      }
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    const present = new Set(profiles.map((p) => p.uuid));
    setMetadata((m) => {
      const kept = Object.fromEntries(Object.entries(m).filter(([uuid]) => present.has(uuid)));
      return Object.keys(kept).length === Object.keys(m).length ? m : kept;
    });
    for (const uuid of [...loaded.current]) if (!present.has(uuid)) loaded.current.delete(uuid);
    const pending = profiles.filter((p) => !loaded.current.has(p.uuid));
    if (pending.length > 0) void loadSome(pending.map((p) => ({ uuid: p.uuid, installPath: p.installPath })));
  }, [profiles, loadSome]);

  const getMetadata = useCallback((uuid: string) => metadata[uuid] ?? defaultMetadata(uuid), [metadata]);
  const refresh = useCallback(
    () => loadSome(profiles.map((p) => ({ uuid: p.uuid, installPath: p.installPath }))),
    [profiles, loadSome],
  );
  const refreshProfile = useCallback((uuid: string, installPath?: string) => loadSome([{ uuid, installPath }]), [loadSome]);
  const uniqueMaps = useMemo(() => collectMaps(Object.values(metadata)), [metadata]);

  const value = useMemo(
    () => ({ metadata, loading, uniqueMaps, getMetadata, refresh, refreshProfile }),
    [metadata, loading, uniqueMaps, getMetadata, refresh, refreshProfile],
  );
  return <MetadataContext.Provider value={value}>{children}</MetadataContext.Provider>;
}
