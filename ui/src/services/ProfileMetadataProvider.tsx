import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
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
import { batchReads } from "./batch-reads";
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

// Either file may fail on its own; its fields then keep their defaults. The files of all the
// profiles loaded at once are read in one batch.
export async function loadMetadata(uuid: string, installPath: string): Promise<ProfileMetadata> {
  const base = defaultMetadata(uuid);
  const [cmd, ini] = await Promise.all([
    tryInvoke("read command line config", () => batchReads.cmdlineConfig.read(installPath), null),
    tryInvoke("read INI files", () => batchReads.iniFiles.read(installPath), null),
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
  // The folder each profile's metadata was read from: a profile moved to another is read again.
  const loaded = useRef(new Map<string, string | undefined>());

  const loadSome = useCallback(async (targets: { uuid: string; installPath?: string }[]) => {
    setLoading(true);
    try {
      const results = await Promise.all(
        targets.map((t) => (t.installPath ? loadMetadata(t.uuid, t.installPath) : Promise.resolve(defaultMetadata(t.uuid)))),
      );
      merge(results.map((r) => [r.uuid, r] as const));
      targets.forEach((t) => loaded.current.set(t.uuid, t.installPath));
    } finally {
      setLoading(false);
    }
  }, [merge]);

  useEffect(() => {
    const present = new Set(profiles.map((p) => p.uuid));
    retain(present);
    for (const uuid of [...loaded.current.keys()]) if (!present.has(uuid)) loaded.current.delete(uuid);
    const pending = profiles.filter((p) => !loaded.current.has(p.uuid) || loaded.current.get(p.uuid) !== p.installPath);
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
