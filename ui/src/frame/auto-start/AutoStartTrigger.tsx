import { useEffect } from "react";
import { notifySuccess } from "../../controls/toast";
import { call } from "../../shell";
import { AUTO_START_DELAY_MS, autoStartToast } from "./auto-start";

// Once per load of the pages, whatever mounts it again; the back end decides whether automatic
// start is on and which servers it starts.
let requested = false;

export function resetAutoStartForTests(): void {
  requested = false;
}

async function autoStart() {
  try {
    const toast = autoStartToast(await call("auto_start_servers"));
    if (toast) notifySuccess(toast.title, toast.description);
  } catch (e) {
    console.error("Failed to auto-start servers:", e);
  }
}

export function AutoStartTrigger() {
  useEffect(() => {
    if (requested) return;
    requested = true;
    // The timer is left to run when the frame unmounts: the request belongs to the page load.
    setTimeout(() => void autoStart(), AUTO_START_DELAY_MS);
  }, []);
  return null;
}
