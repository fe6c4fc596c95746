import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { readSupportersCache, supportersOf, writeSupportersCache, type BetaTester, type DonatorSupporter, type Supporters } from "./supporters";
import type { SupportersData } from "../shell/contract";
import { useBackendEvent } from "./use-event";

export interface SupportersValue {
  betaTesters: BetaTester[];
  donatorSupporters: DonatorSupporter[];
  isLoading: boolean;
}

const [SupportersContext, useSupportersService] = serviceContext<SupportersValue>("useSupporters", "SupportersProvider");
export const useSupporters = useSupportersService;

export function SupportersProvider({ children }: { children: ReactNode }) {
  const [data, setData] = useState<Supporters>(() => readSupportersCache(window.localStorage));
  const [isLoading, setLoading] = useState(true);

  const take = useCallback((data: SupportersData | null) => {
    // No answer yet (nothing fetched, no network): the cached lists stay.
    if (!data) return;
    const next = supportersOf(data);
    setData(next);
    writeSupportersCache(window.localStorage, next);
    setLoading(false);
  }, []);

  useBackendEvent("supporters_updated", take);

  useEffect(() => {
    call("get_cached_supporters_data")
      .then((data) => {
        take(data);
        setLoading(false);
      })
      .catch((e) => console.warn("Failed to read the supporters list:", e));
  }, [take]);

  const value = useMemo(() => ({ betaTesters: data.betaTesters, donatorSupporters: data.donatorSupporters, isLoading }), [data, isLoading]);
  return <SupportersContext.Provider value={value}>{children}</SupportersContext.Provider>;
}
