import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import {
  defaultMetadata,
  metadataFromCmdline,
  metadataFromIni,
  uniqueMaps as collectMaps,
  type ProfileMetadata,
} from "./metadata";
import { useKeyedStore, useStoreMap } from "./keyed-store";
import { useProfileContext } from "./ProfileProvider";
import { tryInvoke } from "./try-invoke";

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

// Either file may fail on its own; its fields then keep their defaults.
export async function loadMetadata(uuid: string, installPath: string): Promise<ProfileMetadata> {
  const base = defaultMetadata(uuid);
  const [cmd, ini] = await Promise.all([
    tryInvoke("read command line config", () => call("read_cmdline_config", { installPath }), null),
    tryInvoke("read INI files", () => call("read_ini_files_raw", { installPath }), null),
  ]);
  if (cmd) Object.assign(base, metadataFromCmdline(cmd));
  if (ini) Object.assign(base, metadataFromIni(ini));
  return base;
}

export function ProfileMetadataProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const metadata = useKeyedStore<ProfileMetadata>();
  const metadataMap = useStoreMap(metadata);
  const { merge, retain } = metadata;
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
        merge(results.map((r) => [r.uuid, r] as const));
        for (const r of results) loaded.current.add(r.uuid);
      }
    } finally {
      setLoading(false);
    }
  }, [merge]);

  useEffect(() => {
    const present = new Set(profiles.map((p) => p.uuid));
    retain(present);
    for (const uuid of [...loaded.current]) if (!present.has(uuid)) loaded.current.delete(uuid);
    const pending = profiles.filter((p) => !loaded.current.has(p.uuid));
    if (pending.length > 0) void loadSome(pending.map((p) => ({ uuid: p.uuid, installPath: p.installPath })));
  }, [profiles, loadSome, retain]);

  const getMetadata = useCallback((uuid: string) => metadataMap[uuid] ?? defaultMetadata(uuid), [metadataMap]);
  const refresh = useCallback(
    () => loadSome(profiles.map((p) => ({ uuid: p.uuid, installPath: p.installPath }))),
    [profiles, loadSome],
  );
  const refreshProfile = useCallback((uuid: string, installPath?: string) => loadSome([{ uuid, installPath }]), [loadSome]);
  const uniqueMaps = useMemo(() => collectMaps(Object.values(metadataMap)), [metadataMap]);

  const value = useMemo(
    () => ({ metadata: metadataMap, loading, uniqueMaps, getMetadata, refresh, refreshProfile }),
    [metadataMap, loading, uniqueMaps, getMetadata, refresh, refreshProfile],
  );
  return <MetadataContext.Provider value={value}>{children}</MetadataContext.Provider>;
}
