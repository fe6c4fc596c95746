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
