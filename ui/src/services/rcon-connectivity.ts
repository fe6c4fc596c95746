// true, false, or undefined when unknown.
export type Connectivity = boolean | undefined;

export interface RconConnectivityRecord {
  success?: boolean;
  is_connected?: boolean;
}

// Only a reply that says it succeeded tells whether the server is connected.
export function connectivityOf(reply: RconConnectivityRecord | null | undefined): Connectivity {
  return reply?.success === true ? reply.is_connected === true : undefined;
}
