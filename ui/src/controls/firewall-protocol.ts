// The protocols a firewall rule opens, as the server and file-hosting dialogs offer them.
export type FirewallProtocol = "TCP" | "UDP" | "Both";

export const PROTOCOL_OPTIONS: readonly (readonly [FirewallProtocol, string])[] = [
  ["TCP", "TCP"],
  ["UDP", "UDP"],
  ["Both", "Both (TCP & UDP)"],
];

export function protocolOf(value: unknown): FirewallProtocol {
  return value === "TCP" || value === "UDP" ? value : "Both";
}
