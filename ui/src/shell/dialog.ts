import { invoke } from "./invoke";

export interface FolderDialogOptions {
  title: string;
  // The folder the chooser opens in; the desktop's own start when empty.
  defaultPath?: string;
}

// The window shell's folder chooser over the main window: the chosen folder, or null when the
// operator cancelled. A chooser that cannot be shown rejects with the shell's text.
export async function openFolderDialog(options: FolderDialogOptions): Promise<string | null> {
  const chosen = await invoke<unknown>("plugin:dialog|open", {
    directory: true,
    multiple: false,
    title: options.title,
    defaultPath: options.defaultPath ?? "",
  });
  return typeof chosen === "string" && chosen.length > 0 ? chosen : null;
}
