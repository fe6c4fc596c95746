// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installations, perPath } from "../../test-support/batch-handlers";
import { DashboardServices as Services } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import type { InterruptedWork } from "../../shell/contract";
import { Dashboard } from "./Dashboard";

const WAIT = { timeout: 5000 };
const PROFILES = [
  build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" }),
  build.profile({ uuid: "p-2", name: "Beta", install_path: "/srv/beta", tracking_id: "t-2" }),
];

function record(id: number, kind: InterruptedWork["kind"], label: string, profile_uuid: string | null = "p-1"): InterruptedWork {
  return { id, kind, profile_uuid, label, reason: "The Server Manager restarted", started_at: 1_700_000_000, interrupted_at: 1_700_000_060 };
}

describe("work an end of the program interrupted, on the cards", () => {
  let records: InterruptedWork[];
  let backend: FakeBackend;

  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    records = [];
    backend = new FakeBackend()
      .on("list_profiles", () => PROFILES)
      .on("register_server_status", () => null)
      .on("get_all_server_statuses", () => ({}))
      .on("batch_check_installation_status", installations())
      .on("get_active_shutdown_sessions", () => [])
      .on("get_active_auto_update_sessions", () => [])
      .on("get_auto_update_settings", () => build.autoUpdateSettings({ enabled: false, check_interval_minutes: 30 }))
      .on("refresh_server_status", () => "Offline")
      .on("read_cmdline_configs", perPath(() => build.commandLine()))
      .on("read_ini_files_raw_batch", perPath(() => ({ game_user_settings: { content: "", sections: [] } })))
      .on("get_interrupted_work", () => records)
      .on("dismiss_interrupted_work", (a) => {
        records = records.filter((r) => r.id !== a.id);
        return null;
      })
      .install();
  });
  afterEach(cleanupPage);

  const card = (name: string) => screen.getAllByTestId("server-card").find((c) => c.getAttribute("aria-label") === name)!;

  it("says on its own card what was cut short and what to do, until dismissed", async () => {
    // The last is of a kind another version of the program recorded: no advice of ours fits it.
    records = [
      record(1, "install", "the server installation"),
      record(2, "backup", "the backup"),
      record(3, "steamcmd_install", "SteamCMD's download", null),
      record(4, null, "the defragmentation"),
    ];
    render(<Dashboard />, { wrapper: Services });
    const notice = await waitFor(() => within(card("Alpha")).getByTestId("interrupted-work"), WAIT);
    expect([...notice.querySelectorAll(".interrupted-work-line")].map((l) => l.textContent?.trim())).toEqual([
      "The server installation was interrupted: The Server Manager restarted. Install the server again to finish it.",
      "The backup was interrupted: The Server Manager restarted. Its archive may be incomplete: make the backup again.",
      "The defragmentation was interrupted: The Server Manager restarted.",
    ]);
    expect(within(card("Beta")).queryByTestId("interrupted-work")).toBeNull();

    fireEvent.click(within(notice).getAllByRole("button", { name: "Dismiss" })[0]);
    await waitFor(() => expect(within(card("Alpha")).getByTestId("interrupted-work").textContent).not.toContain("installation"), WAIT);
    expect(backend.callsOf("dismiss_interrupted_work")).toEqual([{ id: 1 }]);
  });

  it("shows one notice per kind of work, the latest, and drops those a later success cleared", async () => {
    records = [
      record(1, "install", "the server installation"),
      record(2, "backup", "the backup"),
      { ...record(3, "install", "the server installation"), reason: "The Server Manager was closed" },
    ];
    render(<Dashboard />, { wrapper: Services });
    const lines = () => [...within(card("Alpha")).getByTestId("interrupted-work").querySelectorAll(".interrupted-work-line")].map((l) => l.textContent);
    await waitFor(() => within(card("Alpha")).getByTestId("interrupted-work"), WAIT);
    expect(lines()).toEqual([
      "The backup was interrupted: The Server Manager restarted. Its archive may be incomplete: make the backup again.",
      "The server installation was interrupted: The Server Manager was closed. Install the server again to finish it.",
    ]);

    // The server is installed since: the back end cleared that notice and says so.
    await waitFor(() => expect(backend.listening).toBe(true), WAIT);
    records = [record(2, "backup", "the backup")];
    act(() => backend.emit("interrupted_work_changed", {}));
    await waitFor(() => expect(lines()).toEqual([
      "The backup was interrupted: The Server Manager restarted. Its archive may be incomplete: make the backup again.",
    ]), WAIT);
  });

  it("reads them again when the event stream comes back after a restart in place", async () => {
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(backend.callsOf("get_interrupted_work")).toHaveLength(1), WAIT);
    await waitFor(() => expect(backend.listening).toBe(true), WAIT);
    expect(within(card("Beta")).queryByTestId("interrupted-work")).toBeNull();

    records = [record(7, "verify", "the verification of its files", "p-2")];
    act(() => backend.dropEventStreams());
    const notice = await waitFor(() => within(card("Beta")).getByTestId("interrupted-work"), { timeout: 10_000 });
    expect(notice.textContent).toBe("The verification of its files was interrupted: The Server Manager restarted. Verify the server files again.");
  });
});
