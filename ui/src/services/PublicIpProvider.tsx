import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { invoke } from "../shell";
import { serviceContext } from "./context";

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
    try {
      const ip = await invoke<string>(command);
      setIp(typeof ip === "string" ? ip : "");
      setError(null);
    } catch (e) {
      console.error("Failed to fetch public IP:", e);
      setIp("");
      setError("Failed to fetch public IP");
    } finally {
      setLoading(false);
    }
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
