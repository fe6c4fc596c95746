// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetTokenForTests } from "../shell/token";
import { GlobalArkApiStatusProvider, useGlobalArkApiStatus } from "./GlobalArkApiStatusProvider";
import { ProfileProvider } from "./ProfileProvider";

const PROFILES = [
  { uuid: "installed", name: "A", install_path: "C:\\a", tracking_id: "t1" },
  { uuid: "no-path", name: "B", install_path: "", tracking_id: "t2" },
  { uuid: "failing", name: "C", install_path: "C:\\c", tracking_id: "t3" },
];

// The back end as the page sees it: the profile list, and a plugin check that answers for one
// install path and fails for the other.
function backEnd(url: string, init: RequestInit): Response {
  const body = JSON.parse(String(init.body));
  if (url === "/ipc/list_profiles") return new Response(JSON.stringify(PROFILES));
  if (url === "/ipc/check_arkapi_status" && body.installPath === "C:\\a")
    return new Response(JSON.stringify({ is_installed: true }));
  return new Response('"Command check_arkapi_status not found"', { status: 404 });
}

function Probe() {
  const { arkApiStatuses } = useGlobalArkApiStatus();
  return <pre data-testid="statuses">{JSON.stringify(arkApiStatuses)}</pre>;
}

describe("GlobalArkApiStatusProvider", () => {
  const fetchMock = vi.fn(async (url: string, init: RequestInit) => backEnd(url, init));
  beforeEach(() => {
    resetTokenForTests();
    window.history.replaceState(null, "", "/?token=t0k");
    vi.stubGlobal("fetch", fetchMock);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    fetchMock.mockClear();
  });

  it("checks every loaded profile once, counting a missing path or a failed check as not installed", async () => {
    render(
      <ProfileProvider>
        <GlobalArkApiStatusProvider>
          <Probe />
        </GlobalArkApiStatusProvider>
      </ProfileProvider>,
    );
    await waitFor(() =>
      expect(JSON.parse(screen.getByTestId("statuses").textContent!)).toEqual({
        installed: true,
        "no-path": false,
        failing: false,
      }),
      { timeout: 10_000 },
    );
    const checks = fetchMock.mock.calls.filter(([url]) => url === "/ipc/check_arkapi_status");
    expect(checks.map(([, init]) => JSON.parse(String(init.body)))).toEqual([{ installPath: "C:\\a" }, { installPath: "C:\\c" }]);
    expect(console.error).toHaveBeenCalledWith("Failed to check plugin framework status:", "Command check_arkapi_status not found");
  });
});
