// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetTokenForTests } from "../shell/token";
import { cleanupPage } from "../test-support/fake-backend";
import { GlobalArkApiStatusProvider, useGlobalArkApiStatus } from "./GlobalArkApiStatusProvider";
import { ProfileProvider } from "./ProfileProvider";

const PROFILES = [
  { uuid: "installed", name: "A", install_path: "C:\\a", tracking_id: "t1" },
  { uuid: "no-path", name: "B", install_path: "", tracking_id: "t2" },
  { uuid: "failing", name: "C", install_path: "C:\\c", tracking_id: "t3" },
];

let batchFails = false;

// The back end as the page sees it: the profile list, and a batch plugin check that answers for
// one install path and leaves the other out (or, when `batchFails`, fails as a whole).
function backEnd(url: string): Response {
  if (url === "/ipc/list_profiles") return new Response(JSON.stringify(PROFILES));
  if (url === "/ipc/check_arkapi_statuses" && !batchFails) return new Response(JSON.stringify({ "C:\\a": { is_installed: true } }));
  return new Response('"Command check_arkapi_statuses not found"', { status: 404 });
}

function Probe() {
  const { arkApiStatuses } = useGlobalArkApiStatus();
  return <pre data-testid="statuses">{JSON.stringify(arkApiStatuses)}</pre>;
}

describe("GlobalArkApiStatusProvider", () => {
  const fetchMock = vi.fn(async (url: string, _init: RequestInit) => backEnd(url));
  beforeEach(() => {
    resetTokenForTests();
    window.history.replaceState(null, "", "/?token=t0k");
    vi.stubGlobal("fetch", fetchMock);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanupPage();
    fetchMock.mockClear();
  });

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
    batchFails = false;
    renderProbe();
    await waitFor(() => expect(shown()).toEqual({ installed: true, "no-path": false, failing: false }), { timeout: 10_000 });
    const checks = fetchMock.mock.calls.filter(([url]) => url === "/ipc/check_arkapi_statuses");
    expect(checks.map(([, init]) => JSON.parse(String(init.body)))).toEqual([{ installPaths: ["C:\\a", "C:\\c"] }]);
  });

  it("counts every profile as not installed when the batch fails, with one console line each", async () => {
    batchFails = true;
    renderProbe();
    await waitFor(() => expect(shown()).toEqual({ installed: false, "no-path": false, failing: false }), { timeout: 10_000 });
    expect(console.error).toHaveBeenCalledWith("Failed to check plugin framework status:", "Command check_arkapi_statuses not found");
  });
});
