import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { tryInvoke } from "../../services/try-invoke";
import type { RconManagerResponse } from "../../shell/contract";
import { sameEntries } from "../../controls/history-lists";

const POLL_MS = 10_000;

// The list of an envelope command, read on mount and every 10 s. A failed read keeps the list
// shown, and a reply equal to it keeps the same array, so an unchanged poll redraws no row.
export function usePolledList<T>(what: string, fetch: () => Promise<RconManagerResponse<T[]>>): [T[], Dispatch<SetStateAction<T[]>>, () => Promise<void>] {
  const [list, setList] = useState<T[]>([]);
  const load = useCallback(async () => {
    const reply = await tryInvoke(what, fetch, null);
    if (reply?.success !== true || !reply.data) return;
    const fresh = reply.data;
    setList((old) => (sameEntries(old, fresh) ? old : fresh));
    // The fetch is a fixed command of its tab.
  }, [what]);
  useEffect(() => {
    void load();
    const t = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(t);
  }, [load]);
  return [list, setList, load];
}
