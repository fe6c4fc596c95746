// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { CrashstackViewerDialog } from "./CrashstackViewerDialog";
import { crashTypeBadge, crashTypeLabel, crashTime, filterCrashEvents, typeOptions, type CrashEvent } from "./crash-texts";

const WAIT = { timeout: 10_000 };

function event(id: number, over: Partial<CrashEvent>): CrashEvent {
  return { id, profile_uuid: "a", tracking_id: "t", crash_type: "terminated", crashstack_file: null, auto_restarted: false, restart_attempt: 0, created_at: "2026-01-05 14:30:00", ...over };
}

describe("crash event texts", () => {
  it.each([
    ["terminated", "Terminated (No Crashstack)", "badge-red"],
    ["terminated_with_crashstack", "Terminated (Crashstack)", "badge-red"],
    ["hung", "Hung/Frozen", "badge-blue"],
    ["offline", "Offline Restart", "badge-outline"],
    ["dialog", "Legacy Dialog Crash", "badge-neutral"],
    ["power_loss", "power_loss", "badge-neutral"],
  ])("%s reads %s", (type, label, badge) => {
    expect(crashTypeLabel(type)).toBe(label);
    expect(crashTypeBadge(type)).toBe(badge);
  });

  it("reads the stored time as UTC", () => {
    expect(crashTime("2026-01-05 14:30:00").toISOString()).toBe("2026-01-05T14:30:00.000Z");
  });

  it("filters on the profile name, raw type and file; by profile, type and restart", () => {
    const names = new Map([
      ["a", "Alpha"],
      ["b", "Beta"],
    ]);
    const events = [
      event(1, { crash_type: "terminated_with_crashstack", crashstack_file: "Crash_01.txt", auto_restarted: true }),
      event(2, { profile_uuid: "b", crash_type: "hung" }),
      event(3, { profile_uuid: "gone", crash_type: "zz_custom" }),
    ];
    const ids = (...args: Parameters<typeof filterCrashEvents> extends [unknown, unknown, ...infer R] ? R : never) => filterCrashEvents(events, names, ...args).map((e) => e.id);
    expect(ids("BETA", "all", "all", "all")).toEqual([2]);
    expect(ids("crash_01", "all", "all", "all")).toEqual([1]);
    expect(ids("WITH_CRASH", "all", "all", "all")).toEqual([1]);
    expect(ids("unknown profile", "all", "all", "all")).toEqual([3]);
    expect(ids("", "a", "all", "all")).toEqual([1]);
    expect(ids("", "all", "hung", "all")).toEqual([2]);
    expect(ids("", "all", "all", "restarted")).toEqual([1]);
    expect(ids("", "all", "all", "not_restarted")).toEqual([2, 3]);
    expect(typeOptions(events)).toEqual(["hung", "terminated_with_crashstack", "zz_custom"]);
  });
});

describe("crashstack viewer", () => {
  afterEach(cleanupPage);
  const target = { profileUuid: "a", fileName: "Crash_01.txt" };
  const renderViewer = () =>
    render(
      <>
        <CrashstackViewerDialog target={target} onClose={() => {}} />
        <Toaster />
      </>,
    );

  it("shows the text and copies it", async () => {
    const be = new FakeBackend()
      .on("read_crashstack_file", () => "line one\nline two")
      .on("clipboard_manager_custom", () => "")
      .install();
    const copied = () => be.callsOf("clipboard_manager_custom").map((a) => a.text);
    renderViewer();
    await waitFor(() => expect(screen.getByTestId("crashstack-text").textContent).toBe("line one\nline two"), WAIT);
    expect((screen.getByRole("button", { name: "Open in Editor" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await screen.findByText("Crashstack contents copied to clipboard", {}, WAIT);
    expect(copied()).toEqual(["line one\nline two"]);
  });

  it("shows a read failure in place of the text, copies that, and offers no editor", async () => {
    const be = new FakeBackend()
      .on("read_crashstack_file", () => {
        throw new Error("Crashstack file not found: Crash_01.txt");
      })
      .on("clipboard_manager_custom", () => "")
      .install();
    const copied = () => be.callsOf("clipboard_manager_custom").map((a) => a.text);
    renderViewer();
    await screen.findByText("Failed to read crashstack file: Crashstack file not found: Crash_01.txt", {}, WAIT);
    expect(screen.getByTestId("crashstack-text").textContent).toBe("Error loading file: Crashstack file not found: Crash_01.txt");
    expect((screen.getByRole("button", { name: "Open in Editor" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Open Directory" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await waitFor(() => expect(copied()).toEqual(["Error loading file: Crashstack file not found: Crash_01.txt"]), WAIT);
  });
});
