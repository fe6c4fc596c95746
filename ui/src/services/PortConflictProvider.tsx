import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { serviceContext } from "./context";
import { findPortConflicts, type PortConflict, type PortKind, type RegisteredPorts } from "./port-conflicts";

export interface PortConflictValue {
  registerPorts: (
    profileUuid: string,
    profileName: string,
    port?: number | string | null,
    rconPort?: number | string | null,
    stagingRconPort?: number | string | null,
  ) => void;
  unregisterProfile: (profileUuid: string) => void;
  getPortConflicts: (profileUuid: string, kind: PortKind, port: number | string | null | undefined) => PortConflict[];
}

const [PortContext, usePortConflict] = serviceContext<PortConflictValue>("usePortConflict", "PortConflictProvider");
export { usePortConflict };

export function PortConflictProvider({ children }: { children: ReactNode }) {
  const registry = useRef(new Map<string, RegisteredPorts>());
  // Bumped on every change so that readers re-render.
  const [version, setVersion] = useState(0);

  const registerPorts = useCallback<PortConflictValue["registerPorts"]>((uuid, profileName, port, rconPort, stagingRconPort) => {
    const prev = registry.current.get(uuid);
    if (
      prev &&
      prev.profileName === profileName &&
      prev.port === port &&
      prev.rconPort === rconPort &&
      prev.stagingRconPort === stagingRconPort
    )
      return;
    registry.current.set(uuid, { profileName, port, rconPort, stagingRconPort });
    setVersion((v) => v + 1);
  }, []);

  const unregisterProfile = useCallback((uuid: string) => {
    if (registry.current.delete(uuid)) setVersion((v) => v + 1);
  }, []);

  const getPortConflicts = useCallback(
    (uuid: string, kind: PortKind, port: number | string | null | undefined) =>
      findPortConflicts(registry.current, uuid, kind, port),
    [version],
  );

  const value = useMemo(() => ({ registerPorts, unregisterProfile, getPortConflicts }), [registerPorts, unregisterProfile, getPortConflicts]);
  return <PortContext.Provider value={value}>{children}</PortContext.Provider>;
}
