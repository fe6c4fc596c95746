import { invoke } from "./invoke";

// Opens an address in the operator's default browser; never inside the application window.
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke("plugin:shell|open", { path: url });
  } catch (e) {
    console.error("Failed to open link through the shell:", e);
    window.open(url, "_blank", "noopener,noreferrer");
  }
}
