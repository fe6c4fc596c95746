import { useSyncExternalStore } from "react";
import { onTokenRefused, tokenRefused } from "../shell";

// True once the back end has refused this page's token.
export function useTokenRefused(): boolean {
  return useSyncExternalStore(onTokenRefused, tokenRefused);
}

// In place of the pages when their token is not the running program's: each launch makes a new
// one, so an address kept from an earlier launch (or typed without its token) is answered by
// nothing else. Said once, with the way to the current address.
export function OldTokenNotice() {
  return (
    <main className="old-token" role="alert" aria-labelledby="old-token-title">
      <h1 id="old-token-title">This address needs the current token</h1>
      <p>
        The program makes a new token each time it starts and answers only the address that carries the current one; this page was opened with an earlier
        token, or without one.
      </p>
      <p>
        Open the address of the latest line that the program printed in its terminal beginning with <code>UI: http://127.0.0.1:</code>. To see it again, run{" "}
        <code>velkor-ark-manager</code> once more: a second start prints the running program's address, and ends.
      </p>
    </main>
  );
}
