import { useEffect, useRef, type RefObject } from "react";

// True while the calling component is mounted, so that a reply arriving after it has gone
// changes nothing.
export function useMountedRef(): RefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
