import { markTokenRefused, readTokenOnce } from "./token";

export type InvokeArgs = Record<string, unknown>;

// Turns a rejection into the text a page shows: an error object's message, a plain string as is.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

function parseBody(text: string): unknown {
  if (text.length === 0) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// Calls a back-end command (or a "plugin:" operation of the window shell) with one object of named
// arguments. Resolves with the command's JSON result; rejects with the error text as a plain string.
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        Authorization: `Bearer ${readTokenOnce()}`,
      },
      body: JSON.stringify(args),
      cache: "no-store",
    });
  } catch (e) {
    throw `Failed to reach the back end: ${errorText(e)}`;
  }
  const body = parseBody(await response.text());
  if (response.status === 401) markTokenRefused();
  if (!response.ok) {
    throw typeof body === "string" ? body : errorText(body ?? `HTTP ${response.status}`);
  }
  return body as T;
}

// True when a rejection says the back end has no such command (a feature not built yet).
export function isCommandNotFound(error: unknown): boolean {
  return /^Command .* not found/.test(errorText(error));
}
