import { useCallback, useEffect, useMemo, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { interruptedByProfile, type InterruptedWork } from "./interrupted-work";
import { useKeyedStore, useStoreEntry, type KeyedStore } from "./keyed-store";
import { tryInvoke } from "./try-invoke";
import { onEventStreamReturn, useBackendEvent } from "./use-event";

interface InterruptedWorkService {
  store: KeyedStore<InterruptedWork[]>;
  dismiss: (w: InterruptedWork) => Promise<void>;
}

const [InterruptedWorkContext, useInterruptedWorkService] = serviceContext<InterruptedWorkService>(
  "useProfileInterruptedWork",
  "InterruptedWorkProvider",
);

// What the last end of the program cut short, per profile: read when the pages open, again when
// the event stream comes back after a loss (the back end restarted in place and recorded it), and
// when a later success of the same work cleared some.
export function InterruptedWorkProvider({ children }: { children: ReactNode }) {
  const store = useKeyedStore<InterruptedWork[]>();
  const read = useCallback(async () => {
    const rows = await tryInvoke("load interrupted work", () => call("get_interrupted_work"), null);
    if (rows) store.replace(interruptedByProfile(rows));
  }, [store]);

  useEffect(() => {
    void read();
    return onEventStreamReturn(() => void read());
  }, [read]);
  useBackendEvent("interrupted_work_changed", () => void read());

  const dismiss = useCallback(
    async (w: InterruptedWork) => {
      if (!w.profile_uuid) return;
      const uuid = w.profile_uuid;
      store.update(uuid, (list) => (list ?? []).filter((r) => r.id !== w.id));
      await tryInvoke("dismiss interrupted work", () => call("dismiss_interrupted_work", { id: w.id }), null);
    },
    [store],
  );

  const value = useMemo(() => ({ store, dismiss }), [store, dismiss]);
  return <InterruptedWorkContext.Provider value={value}>{children}</InterruptedWorkContext.Provider>;
}

const NONE: InterruptedWork[] = [];

// One profile's records: re-renders only when that profile's change.
export function useProfileInterruptedWork(uuid: string): { work: InterruptedWork[]; dismiss: (w: InterruptedWork) => Promise<void> } {
  const { store, dismiss } = useInterruptedWorkService();
  const work = useStoreEntry(store, uuid) ?? NONE;
  return useMemo(() => ({ work, dismiss }), [work, dismiss]);
}
