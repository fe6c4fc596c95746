import { useEffect, useRef } from "react";
import { PROMPT_DELAY_MS, shouldPromptAtStart } from "../services/admin-elevation";
import { useAdminElevation } from "../services/AdminElevationProvider";

// Offers the elevated restart once per start of the pages, shortly after the frame appears.
export function ElevationPrompt() {
  const elevation = useAdminElevation();
  const due = shouldPromptAtStart(elevation);
  const asked = useRef(false);
  const ask = useRef(elevation.requestElevationWithDialog);
  ask.current = elevation.requestElevationWithDialog;

  useEffect(() => {
    if (!due || asked.current) return;
    const t = setTimeout(() => {
      asked.current = true;
      void ask.current();
    }, PROMPT_DELAY_MS);
    return () => clearTimeout(t);
  }, [due]);
  return null;
}
