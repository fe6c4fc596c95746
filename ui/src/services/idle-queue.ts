// Work put off until the page is idle. Everything queued before the browser's next idle callback
// runs in that one callback, so the reads it starts (one per card) share a batch.

export type RequestIdle = (run: () => void) => void;

function requestIdle(run: () => void) {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(run);
  else setTimeout(run, 100);
}

// Gives a `whenIdle(fn)` that queues `fn` and returns its cancel.
export function idleQueue(request: RequestIdle = requestIdle): (fn: () => void) => () => void {
  const queued = new Set<{ fn: () => void }>();
  let requested = false;
  const runAll = () => {
    requested = false;
    const all = [...queued];
    queued.clear();
    for (const entry of all) {
      try {
        entry.fn();
      } catch (e) {
        console.error("Idle work failed:", e);
      }
    }
  };
  return (fn) => {
    const entry = { fn };
    queued.add(entry);
    if (!requested) {
      requested = true;
      request(runAll);
    }
    return () => void queued.delete(entry);
  };
}
