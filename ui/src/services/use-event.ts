import { useEffect, useRef } from "react";
import { eventHub, listen, type EventName, type Events, type UnlistenFn } from "../shell";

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

// Calls `fn` each time the event stream comes back after a loss: a back end that restarted in place
// keeps the page's token but not what it held for the page.
export function onEventStreamReturn(fn: () => void): UnlistenFn {
  let lost = false;
  return eventHub().onConnectionChange((connected) => {
    if (!connected) {
      lost = true;
      return;
    }
    if (!lost) return;
    lost = false;
    fn();
  });
}
