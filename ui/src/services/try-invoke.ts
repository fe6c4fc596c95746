import { toast } from "sonner";
import { errorText, isCommandNotFound } from "../shell";

// Runs one back-end call whose failure the operator cannot act upon: the failure is written to the
// console as "Failed to <what>:" with the error, handed to onError if given, and the call answers
// the fallback instead.
export async function tryInvoke<T, F>(
  what: string,
  run: () => Promise<T>,
  fallback: F,
  onError?: (error: unknown) => void,
): Promise<T | F> {
  try {
    return await run();
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
    onError?.(e);
    return fallback;
  }
}

// The error toast of a failed load, with the back end's text as its description; a command the
// back end does not have yet is a feature still to come, so it gets one console line instead.
export function notifyUnlessMissing(title: string, error: unknown): void {
  if (isCommandNotFound(error)) {
    console.warn(`${title}: ${errorText(error)}`);
    return;
  }
  console.error(`${title}:`, error);
  toast.error(title, { description: errorText(error) });
}
