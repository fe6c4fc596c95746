import { useEffect, useState, type DependencyList } from "react";

// What a dialog that reads when it opens is told while it reads.
export interface OpenRead {
  // False once the dialog closed or read again: what this read found is then dropped.
  live: () => boolean;
}

// A dialog's read each time it opens (and again when one of `deps` changes while open): `loading`
// from the opening until the read ends. A read that fails is logged as "Failed to load <what>" and
// handed to `failed` while it is still live; one that ends after the dialog closed changes nothing.
export function useLoadWhileOpen(
  open: boolean,
  what: string,
  read: (r: OpenRead) => Promise<void>,
  failed: (e: unknown) => void,
  deps: DependencyList,
): boolean {
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setLoading(true);
    void (async () => {
      try {
        await read({ live: () => live });
      } catch (e) {
        console.error(`Failed to load ${what}:`, e);
        if (live) failed(e);
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, ...deps]);
  return loading;
}
