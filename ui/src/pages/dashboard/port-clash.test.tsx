// @vitest-environment jsdom
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices as Services } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { installations, perPath } from "../../test-support/batch-handlers";
import { build } from "../../test-support/records";
import { Dashboard } from "./Dashboard";

const WAIT = { timeout: 5000 };
const PROFILES = [
  build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" }),
  build.profile({ uuid: "p-2", name: "Beta", install_path: "/srv/beta", tracking_id: "t-2" }),
  build.profile({ uuid: "p-3", name: "Gamma", install_path: "/srv/gamma", tracking_id: "t-3" }),
];
// Alpha and Beta as a copied profile leaves them: one game port, one RCON port. Gamma on its own.
const PORTS: Record<string, [string, string]> = {
  "/srv/alpha": ["7777", "27020"],
  "/srv/beta": ["7777", "27020"],
  "/srv/gamma": ["7790", "27030"],
};

function backEnd(profiles: () => typeof PROFILES = () => PROFILES): FakeBackend {
  const offline = Object.fromEntries(PROFILES.map((p) => [p.tracking_id, build.serverStatus({ tracking_id: p.tracking_id, profile_name: p.name, status: "Offline", last_updated: 1 })]));
  return new FakeBackend()
    .on("list_profiles", profiles)
    .on("register_server_status", () => null)
    .on("unregister_server_status", () => null)
    .on("get_all_server_statuses", () => offline)
    .on("batch_check_installation_status", installations())
    .on("get_active_shutdown_sessions", () => [])
    .on("refresh_server_status", () => "Offline")
    .on("read_cmdline_configs", perPath((path) => build.commandLine({ arguments: [build.commandLineArgument({ name: "Port", enabled: true, value: PORTS[path][0] })] })))
    .on(
      "read_ini_files_raw_batch",
      perPath((path) => ({
        game_user_settings: {
          content: "",
          sections: [{ name: "ServerSettings", settings: { RCONEnabled: ["True"], RCONPort: [PORTS[path][1]] } }],
        },
      })),
    )
    .install();
}

const cardOf = (name: string) => screen.getAllByTestId("server-card").find((c) => c.getAttribute("aria-label") === name)!;

describe("port clashes", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    cleanupPage();
  });

  it("names the other profile on each card whose ports clash, and none where they do not", async () => {
    backEnd();
    render(<Dashboard />, { wrapper: Services });
    const alpha = await screen.findByText("Port 7777 is also used by Beta", undefined, WAIT);
    expect(within(cardOf("Alpha")).getByTestId("port-clash").textContent).toContain("RCON port 27020 is also used by Beta");
    expect(within(cardOf("Beta")).getByTestId("port-clash").textContent).toContain("Port 7777 is also used by Alpha");
    expect(within(cardOf("Gamma")).queryByTestId("port-clash")).toBeNull();
    expect(alpha).toBeTruthy();
  });

  it("reads the ports again on coming back, and follows profiles made, renamed and deleted elsewhere", async () => {
    let listed = PROFILES.slice(0, 2);
    const be = backEnd(() => listed);
    const { rerender } = render(<Dashboard />, { wrapper: Services });
    await screen.findByText("Port 7777 is also used by Beta", undefined, WAIT);

    // Beta's ports are changed on its configuration page; back on the dashboard the clash is gone.
    rerender(<p>configuration page</p>);
    PORTS["/srv/beta"] = ["7779", "27022"];
    rerender(<Dashboard />);
    await waitFor(() => expect(screen.queryAllByTestId("port-clash")).toEqual([]), WAIT);

    // Made, renamed and deleted by command while the dashboard shows.
    const lists = be.callsOf("list_profiles").length;
    listed = [{ ...PROFILES[0], name: "Alpha Prime" }, PROFILES[2]];
    await screen.findByText("Gamma", undefined, { timeout: 8000 });
    expect(cardOf("Alpha Prime")).toBeTruthy();
    expect(screen.queryByText("Beta")).toBeNull();
    expect(be.callsOf("unregister_server_status")).toEqual([{ trackingId: "t-2" }]);
    // One list per period, not a read of every card.
    expect(be.callsOf("list_profiles").length - lists).toBeLessThanOrEqual(3);
    expect(be.callsOf("read_cmdline_configs").length).toBeLessThanOrEqual(3);
    PORTS["/srv/beta"] = ["7777", "27020"];
  }, 15_000);
});
