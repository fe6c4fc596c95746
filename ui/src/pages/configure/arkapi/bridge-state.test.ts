import { describe, expect, it } from "vitest";
import { autoTestDue, isBridgeUpdate, pipeName } from "./bridge-state";

describe("local bridge automatic test", () => {
  const due = { running: true, installed: true, connection: "unknown" as const, testing: false, ranSinceArmed: false };
  it.each([
    ["all conditions met", {}, true],
    ["server stopped", { running: false }, false],
    ["plugin missing", { installed: false }, false],
    ["already connected", { connection: "connected" as const }, false],
    ["already failed", { connection: "disconnected" as const }, false],
    ["a test running", { testing: true }, false],
    ["tested since armed", { ranSinceArmed: true }, false],
  ])("%s", (_, change, expected) => expect(autoTestDue({ ...due, ...change })).toBe(expected));
});

describe("local bridge update offer", () => {
  it.each([
    ["1.0.0", "v1.0.0", false],
    ["v1.0.0", "1.0.0", false],
    ["1.2.0", "v1.1.0", false],
    ["1.0.9", "v1.1.0", true],
    ["v1.1.0", "v1.10.0", true],
    [null, "v1.0.0", false],
  ])("installed %s, release %s: update %s", (installed, tag, update) => expect(isBridgeUpdate(installed, tag)).toBe(update));

  it("names the pipe after the profile", () => expect(pipeName("abc")).toBe("VelkorControl_abc"));
});
