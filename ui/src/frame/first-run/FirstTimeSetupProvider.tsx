import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { serviceContext } from "../../services/context";

export const SETUP_COMPLETED_KEY = "first_time_setup_completed";

export interface FirstTimeSetupValue {
  isSetupComplete: boolean;
  // True until the stored flag has been read.
  isCheckingSetup: boolean;
  markSetupComplete: () => void;
}

const [FirstTimeSetupContext, useFirstTimeSetup] = serviceContext<FirstTimeSetupValue>("useFirstTimeSetup", "FirstTimeSetupProvider");
export { useFirstTimeSetup };

// An unreadable storage counts as a setup not done.
export function readSetupComplete(): boolean {
  try {
    return window.localStorage.getItem(SETUP_COMPLETED_KEY) === "true";
  } catch {
    return false;
  }
}

// The setup is kept per web-view profile and asked again only on a fresh one; the pages never
// reset it.
export function FirstTimeSetupProvider({ children }: { children: ReactNode }) {
  const [isSetupComplete, setComplete] = useState(false);
  const [isCheckingSetup, setChecking] = useState(true);

  useEffect(() => {
    setComplete(readSetupComplete());
    setChecking(false);
  }, []);

  const markSetupComplete = useCallback(() => {
    try {
      window.localStorage.setItem(SETUP_COMPLETED_KEY, "true");
    } catch (e) {
      console.error("Failed to store the first-run setup flag:", e);
    }
    setComplete(true);
  }, []);

  const value = useMemo(() => ({ isSetupComplete, isCheckingSetup, markSetupComplete }), [isSetupComplete, isCheckingSetup, markSetupComplete]);
  return <FirstTimeSetupContext.Provider value={value}>{children}</FirstTimeSetupContext.Provider>;
}
