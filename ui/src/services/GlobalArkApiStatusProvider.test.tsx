// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { GlobalArkApiStatusProvider, useGlobalArkApiStatus } from "./GlobalArkApiStatusProvider";
import { ProfileProvider } from "./ProfileProvider";

const PROFILES = [
  build.profile({ uuid: "installed", name: "A", install_path: "C:\\a", tracking_id: "t1" }),
  build.profile({ uuid: "no-path", name: "B", install_path: "", tracking_id: "t2" }),
  build.profile({ uuid: "failing", name: "C", install_path: "C:\\c", tracking_id: "t3" }),
];

// The back end as the page sees it: the profile list, and a batch plugin check that answers for
// one install path and leaves the other out (or, when `batchFails`, is a command it does not have).
function backEnd(batchFails: boolean): FakeBackend {
  const be = new FakeBackend().on("list_profiles", () => PROFILES);
  if (!batchFails) be.on("check_arkapi_statuses", () => ({ "C:\\a": { is_installed: true, version: null, install_path: "C:\\a" } }));
  return be.install();
}

function Probe() {
  const { arkApiStatuses } = useGlobalArkApiStatus();
  return <pre data-testid="statuses">{JSON.stringify(arkApiStatuses)}</pre>;
}

describe("GlobalArkApiStatusProvider", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  function renderProbe() {
    render(
      <ProfileProvider>
        <GlobalArkApiStatusProvider>
          <Probe />
        </GlobalArkApiStatusProvider>
      </ProfileProvider>,
    );
  }
  const shown = () => JSON.parse(screen.getByTestId("statuses").textContent!);

  it("checks every loaded profile in one batch, counting a missing path or a path left out as not installed", async () => {
    const be = backEnd(false);
    renderProbe();
    await waitFor(() => expect(shown()).toEqual({ installed: true, "no-path": false, failing: false }), { timeout: 10_000 });
    expect(be.callsOf("check_arkapi_statuses")).toEqual([{ installPaths: ["C:\\a", "C:\\c"] }]);
  });

  it("counts every profile as not installed when the batch fails, with one console line each", async () => {
    backEnd(true);
    renderProbe();
    await waitFor(() => expect(shown()).toEqual({ installed: false, "no-path": false, failing: false }), { timeout: 10_000 });
    expect(console.error).toHaveBeenCalledWith("Failed to check plugin framework status:", "Command check_arkapi_statuses not found");
  });
});
