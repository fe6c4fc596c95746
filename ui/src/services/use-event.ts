import { useEffect, useRef } from "react";
import { listen } from "../shell";

// Listens to a back-end event for the life of the calling component.
export function useBackendEvent<T>(event: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let off: (() => void) | undefined;
    let cancelled = false;
    listen<T>(event, (e) => latest.current(e.payload))
      .then((fn) => (cancelled ? fn() : (off = fn)))
      .catch((e) => console.error(`Failed to listen to ${event}:`, e));
    return () => {
      cancelled = true;
      off?.();
    };
  }, [event]);
}
