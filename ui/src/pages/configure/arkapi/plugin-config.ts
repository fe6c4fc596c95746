// A plugin's config.json as the editor holds it: shown pretty-printed when it parses, checked on
// every change, and counted as changed while it differs from what was last read or written.

export function shownConfig(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

// A pasted text that parses is laid out like the file as read; typed text is left as typed.
export const editedText = (text: string, pasted: boolean) => (pasted && jsonProblem(text) === null && text.trim() !== "" ? shownConfig(text) : text);

// The parser's message for a text that is not JSON; an empty text is no error.
export function jsonProblem(text: string): string | null {
  if (text.trim() === "") return null;
  try {
    JSON.parse(text);
    return null;
  } catch (e) {
    return e instanceof Error && e.message ? e.message : "Invalid JSON format";
  }
}

export const serverCountText = (n: number) => `${n} server${n === 1 ? "" : "s"} found`;

export type PluginConfigTarget = [uuid: string, name: string, installPath: string];

export interface SyncOutcome {
  kind: "success" | "warning";
  title: string;
  description?: string;
}

export function syncOutcome(fullName: string, [synced, failed]: [number, string[]]): SyncOutcome {
  if (failed.length > 0) return { kind: "warning", title: `Configuration synced to ${synced} server(s)`, description: `Some servers failed: ${failed.join(", ")}` };
  return { kind: "success", title: `${fullName} configuration synced successfully to ${synced} server(s)!` };
}
