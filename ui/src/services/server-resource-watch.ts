import { useEffect, useState } from "react";
import { call, errorText, listen } from "../shell";
import { useServerResourceUsage, type ServerResourceUsage } from "./GlobalServerResourceProvider";

export const DIRECT_REQUEST_MS = 2_000;
export const GIVE_UP_MS = 8_000;

export interface ResourceWatchInputs {
  trackingId?: string;
  running: boolean;
  starting: boolean;
  updating: boolean;
  stopping: boolean;
}

export interface ResourceWatch {
  usage: ServerResourceUsage | undefined;
  loading: boolean;
  error: string | null;
}

// One server's CPU and memory: the shared store's sample when it has one, else this watch's own
// from the events, with one direct request when none has come after 2 s and no spinner after 8 s.
export function useServerResourceWatch(i: ResourceWatchInputs): ResourceWatch {
  const shared = useServerResourceUsage(i.trackingId);
  const active = !!i.trackingId && (i.running || i.starting || i.updating || i.stopping);
  const [own, setOwn] = useState<ServerResourceUsage | undefined>();
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const hasShared = shared !== undefined;

  useEffect(() => {
    if (!active) {
      setOwn(undefined);
      setError(null);
      setLoading(false);
      return;
    }
    if (hasShared) {
      setLoading(false);
      return;
    }
    const trackingId = i.trackingId!;
    let live = true;
    let waiting = true;
    let off: (() => void) | undefined;
    const take = (u: ServerResourceUsage) => {
      if (!live) return;
      waiting = false;
      setOwn(u);
      setLoading(false);
    };
    setLoading(true);
    setError(null);
    listen("server-resource-usage", (e) => {
      if (e.payload?.trackingId === trackingId) take(e.payload);
    })
      .then((fn) => (live ? (off = fn) : fn()))
      .catch((e) => {
        if (!live) return;
        setError(errorText(e) || "Failed to setup resource monitoring");
        setLoading(false);
      });
    const direct = setTimeout(() => {
      if (!waiting) return;
      call("get_server_resource_usage", { trackingId })
        .then((sample) => {
          if (sample.isRunning) take(sample);
        })
        .catch((e) => console.error("Failed to get server resource usage:", e));
    }, DIRECT_REQUEST_MS);
    const giveUp = setTimeout(() => {
      if (live && waiting) setLoading(false);
    }, GIVE_UP_MS);
    return () => {
      live = false;
      off?.();
      clearTimeout(direct);
      clearTimeout(giveUp);
    };
  }, [active, hasShared, i.trackingId]);

  return { usage: active ? (shared ?? own) : undefined, loading, error };
}
