import { useEffect, useState } from "react";

export const SETUP_COMPLETED_KEY = "first_time_setup_completed";

// Whether first-run setup has been completed in this web view.
export function useSetupComplete(): boolean {
  const [done, setDone] = useState(() => readSetupComplete());
  useEffect(() => {
    const onStorage = () => setDone(readSetupComplete());
    window.addEventListener("storage", onStorage);
    window.addEventListener("first-time-setup-changed", onStorage);
    return () => {
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("first-time-setup-changed", onStorage);
    };
  }, []);
  return done;
}

export function readSetupComplete(): boolean {
  try {
    return window.localStorage.getItem(SETUP_COMPLETED_KEY) === "true";
  } catch {
    return false;
  }
}
