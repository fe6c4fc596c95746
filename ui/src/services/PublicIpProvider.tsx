import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { tryInvoke } from "./try-invoke";

export interface PublicIpValue {
  publicIp: string;
  error: string | null;
  isLoading: boolean;
  refresh: () => Promise<void>;
}

const [PublicIpContext, usePublicIp] = serviceContext<PublicIpValue>("usePublicIp", "PublicIpProvider");
export { usePublicIp };

export const PUBLIC_IP_INTERVAL_MS = 1_800_000;

export function PublicIpProvider({ children }: { children: ReactNode }) {
  const [publicIp, setIp] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [isLoading, setLoading] = useState(false);

  const fetchWith = useCallback(async (command: "get_cached_public_ip" | "refresh_cached_public_ip") => {
    setLoading(true);
    let failed = false;
    const ip = await tryInvoke("fetch public IP", () => call(command), "", () => (failed = true));
    setIp(typeof ip === "string" ? ip : "");
    setError(failed ? "Failed to fetch public IP" : null);
    setLoading(false);
  }, []);

  useEffect(() => {
    void fetchWith("get_cached_public_ip");
    const timer = setInterval(() => void fetchWith("get_cached_public_ip"), PUBLIC_IP_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [fetchWith]);

  const refresh = useCallback(() => fetchWith("refresh_cached_public_ip"), [fetchWith]);
  const value = useMemo(() => ({ publicIp, error, isLoading, refresh }), [publicIp, error, isLoading, refresh]);
  return <PublicIpContext.Provider value={value}>{children}</PublicIpContext.Provider>;
}
