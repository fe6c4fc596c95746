import { useEffect, useRef } from "react";
import { listen, type EventName, type Events } from "../shell";

// Listens to a back-end event for the life of the calling component.
export function useBackendEvent<E extends EventName>(event: E, handler: (payload: Events[E]) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let off: (() => void) | undefined;
    let cancelled = false;
    listen(event, (e) => latest.current(e.payload))
      .then((fn) => (cancelled ? fn() : (off = fn)))
      .catch((e) => console.error(`Failed to listen to ${event}:`, e));
    return () => {
      cancelled = true;
      off?.();
    };
  }, [event]);
}
