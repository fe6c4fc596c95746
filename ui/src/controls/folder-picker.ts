import { call, errorText } from "../shell";

// The shell's answer when the operator closed the folder dialog without choosing.
const CANCELLED = "Dialog was cancelled or failed";

// The desktop's folder chooser, opened at the current value where there is one; null when the
// operator cancelled. Any other failure is thrown.
export async function pickFolder(title: string, current: string): Promise<string | null> {
  try {
    const chosen = await call("show_folder_dialog", { title, defaultPath: current });
    return typeof chosen === "string" && chosen.length > 0 ? chosen : null;
  } catch (e) {
    if (errorText(e) === CANCELLED) return null;
    throw e;
  }
}
