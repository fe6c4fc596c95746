// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { CommandScheduleDialog, type ScheduleChoice } from "./CommandScheduleDialog";
import type { ScheduledCommand } from "./schedule-rules";
import { ServerGroupsManager } from "../../controls/server-groups/ServerGroupsManager";

const WAIT = { timeout: 5000 };

describe("schedule editor and groups manager", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend()
      .install()
      .on("get_app_server_shutdown_settings", () => build.shutdownSettings({ timer_minutes: 20 }))
      .on("update_rcon_server_group", () => ({ success: true, message: "ok", data: null }))
      .on("create_rcon_server_group", () => ({ success: true, message: "ok", data: 2 }));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => cleanupPage());

  const stored = (schedule_type: string, value: unknown): ScheduledCommand =>
    build.scheduledCommand({ id: 7, command: "SaveWorld", schedule_type, schedule_value: JSON.stringify(value) });

  it("opens a stored 90 s grace in seconds and saves it unchanged", async () => {
    const saved: ScheduleChoice[] = [];
    render(<CommandScheduleDialog open command="SaveWorld" editing={stored("startup", { grace_period_seconds: 90 })} onSave={(c) => void saved.push(c)} onClose={() => undefined} />);
    expect((screen.getByLabelText("Grace period") as HTMLInputElement).value).toBe("90");
    expect((screen.getByLabelText("Grace period unit") as HTMLSelectElement).value).toBe("seconds");
    fireEvent.click(screen.getByRole("button", { name: "Update Schedule" }));
    expect(saved).toEqual([{ type: "startup", value: { grace_period_seconds: 90 }, saveWorld: false }]);
  });

  it("offers the types under its placeholder, and its cron reference names each field with a colon", () => {
    render(<CommandScheduleDialog open command="SaveWorld" onSave={() => undefined} onClose={() => undefined} />);
    const type = screen.getByRole("combobox", { name: "Schedule Type" }) as HTMLSelectElement;
    expect(type.options[0].textContent).toBe("Select schedule type");
    expect(type.options[0].disabled).toBe(true);
    fireEvent.change(type, { target: { value: "cron" } });
    const reference = screen.getByText("Cron Format Reference").closest("details")!;
    expect([...reference.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "minute: 0-59",
      "hour: 0-23",
      "day: 1-31",
      "month: 1-12",
      "weekday: 0-6 (Sun-Sat)",
      "* = any value",
      "*/n = every n",
      "a-b = range",
      "a,b = list",
    ]);
  });

  it("reads the shutdown timer and refuses a six-field cron", async () => {
    render(<CommandScheduleDialog open command="SaveWorld" editing={stored("shutdown", { percentage_threshold: 25 })} onSave={() => undefined} onClose={() => undefined} />);
    await screen.findByText("With your current 20-minute shutdown timer:", undefined, WAIT);
    expect(screen.getByText("Executes at 5m 0s elapsed (15m 0s remaining)")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Schedule Type" }), { target: { value: "cron" } });
    fireEvent.change(screen.getByLabelText("Cron Expression", { selector: "input" }), { target: { value: "0 0 * * * *" } });
    expect((screen.getByRole("button", { name: "Update Schedule" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("refuses a new group without servers and keeps members it does not list on an edit", async () => {
    const servers = [
      { uuid: "a", name: "Alpha" },
      { uuid: "b", name: "Beta" },
    ];
    const groups = [build.serverGroup({ id: 1, name: "Stale", members: ["a", "gone"] })];
    const reloads: number[] = [];
    render(
      <>
        <ServerGroupsManager servers={servers} groups={groups} onGroupsChanged={() => reloads.push(1)} />
        <Toaster />
      </>,
    );
    expect(screen.getByTestId("group-row").textContent).toContain("Alpha, Unknown Server");
    fireEvent.click(screen.getByRole("button", { name: "Create Group" }));
    fireEvent.change(screen.getByPlaceholderText("Enter group name"), { target: { value: "Pair" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Create Group" }).at(-1)!);
    await screen.findByText("Please select at least one server", undefined, WAIT);
    expect(backend.callsOf("create_rcon_server_group")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

    fireEvent.click(screen.getByRole("button", { name: "Group actions of Stale" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Edit Group" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Alpha" }));
    fireEvent.click(screen.getByRole("button", { name: "Save Changes" }));
    await waitFor(() => expect(reloads).toHaveLength(1), WAIT);
    expect(backend.callsOf("update_rcon_server_group")).toEqual([
      { request: { id: 1, name: "Stale", description: null, color: "#3B82F6", member_uuids: ["gone"] } },
    ]);
  });
});
