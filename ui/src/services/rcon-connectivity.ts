// true, false, or undefined when unknown.

import type { RconConnectivityResponse as RconConnectivityRecord } from "../shell/contract";

export type { RconConnectivityRecord };

export type Connectivity = boolean | undefined;

// Only a reply that says it succeeded tells whether the server is connected.
export function connectivityOf(reply: RconConnectivityRecord | null | undefined): Connectivity {
  return reply?.success === true ? reply.is_connected === true : undefined;
}
