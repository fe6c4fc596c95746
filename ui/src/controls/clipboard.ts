import { call } from "../shell";

// Text to the system clipboard through the window shell, which works in a plain browser too.
export async function copyText(text: string): Promise<void> {
  await call("clipboard_manager_custom", { command: "write-text", text });
}
