// The local-bridge card's decisions: when the one automatic connection test is due, and whether a
// release is an update of the installed plugin.
import { bridgeOutdated } from "../../../frame/plugins/bridge-update/bridge-rules";

export type Connection = "unknown" | "connected" | "disconnected";

export const pipeName = (uuid: string) => `VelkorControl_${uuid}`;

export interface AutoTestInput {
  running: boolean;
  installed: boolean;
  connection: Connection;
  testing: boolean;
  // Whether a test ran since the test was last armed (profile change, server stop).
  ranSinceArmed: boolean;
}

export const autoTestDue = (s: AutoTestInput) => s.running && s.installed && s.connection === "unknown" && !s.testing && !s.ranSinceArmed;

// Only an installed build older than the release is offered the release: equal builds, with or
// without the leading "v", and newer ones are up to date.
export const isBridgeUpdate = (installed: string | null | undefined, tag: string) => bridgeOutdated(installed, tag);

export const withV = (v: string) => (v.startsWith("v") ? v : `v${v}`);
export const withoutV = (v: string | null | undefined) => (v ?? "").replace(/^v/, "");
