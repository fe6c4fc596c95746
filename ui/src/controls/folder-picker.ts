import { openFolderDialog } from "../shell";

// The desktop's folder chooser, opened at the current value where there is one; null when the
// operator cancelled. Without a native chooser (a plain browser) the page asks for the path in its
// own dialog. Any other failure is thrown.
export function pickFolder(title: string, current: string): Promise<string | null> {
  return openFolderDialog({ title, defaultPath: current });
}
