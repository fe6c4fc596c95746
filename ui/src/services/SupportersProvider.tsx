import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { readSupportersCache, supportersFrom, writeSupportersCache, type BetaTester, type DonatorSupporter, type Supporters } from "./supporters";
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

  const take = useCallback((raw: unknown) => {
    const next = supportersFrom(raw);
    // No answer yet (nothing fetched, no network): the cached lists stay.
    if (!next) return;
    setData(next);
    writeSupportersCache(window.localStorage, next);
    setLoading(false);
  }, []);

  useBackendEvent("supporters_updated", take);

  useEffect(() => {
    call("get_cached_supporters_data")
      .then((raw) => {
        take(raw);
        setLoading(false);
      })
      .catch((e) => console.warn("Failed to read the supporters list:", e));
  }, [take]);

  const value = useMemo(() => ({ betaTesters: data.betaTesters, donatorSupporters: data.donatorSupporters, isLoading }), [data, isLoading]);
  return <SupportersContext.Provider value={value}>{children}</SupportersContext.Provider>;
}
