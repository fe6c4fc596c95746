import { describe, expect, it } from "vitest";
import { INITIAL_ELEVATION_STATE, privilegesFrom, shouldPromptAtStart, uacBadgeView, type ElevationState } from "./admin-elevation";

const state = (status: Partial<ElevationState["uacStatus"]> | null, more: Partial<ElevationState> = {}): ElevationState => ({
  ...INITIAL_ELEVATION_STATE,
  isLoading: false,
  requiresElevation: true,
  uacStatus: status === null ? null : privilegesFrom({ is_elevated: false, can_request_elevation: false, current_user: "", ...status }),
  ...more,
});

describe("the admin badge", () => {
  it.each([
    ["checking", { ...INITIAL_ELEVATION_STATE }, { text: "●●●", colour: "grey", hint: "Checking privileges...", clickable: false }],
    ["check failed", state(null, { error: "x" }), null],
    ["elevated", state({ is_elevated: true, can_request_elevation: true, current_user: "root" }), { text: "ADMIN", colour: "green", hint: "Running as Administrator (root)", clickable: false }],
    [
      "can request",
      state({ is_elevated: false, can_request_elevation: true, current_user: "ops" }),
      { text: "Admin Permissions Required", colour: "red", hint: "Click to request Administrator privileges (ops)", clickable: true },
    ],
    [
      "cannot request, no user",
      state({ is_elevated: false, can_request_elevation: false }),
      {
        text: "Admin Permissions Required",
        colour: "grey-pale",
        hint: "Running as standard user (Unknown) - Runtime elevation not supported on this platform",
        clickable: false,
      },
    ],
  ])("%s", (_name, s, view) => {
    expect(uacBadgeView(s)).toEqual(view);
  });
});

describe("the start-up prompt", () => {
  const canRequest = { is_elevated: false, can_request_elevation: true, current_user: "ops" };
  it.each([
    ["not elevated, can request", state(canRequest), true],
    ["still checking", state(canRequest, { isLoading: true }), false],
    ["requirement unknown or false", state(canRequest, { requiresElevation: false }), false],
    ["elevated", state({ ...canRequest, is_elevated: true }), false],
    ["cannot request", state({ ...canRequest, can_request_elevation: false }), false],
    ["check failed", state(null), false],
  ])("%s: %s", (_name, s, due) => {
    expect(shouldPromptAtStart(s)).toBe(due);
  });
});
