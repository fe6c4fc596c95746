// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { autoStartToast, AUTO_START_DELAY_MS } from "./auto-start";
import { AutoStartTrigger, resetAutoStartForTests } from "./AutoStartTrigger";

describe("auto-start toast", () => {
  it.each([
    [{ started: [], skipped: ["a"], failed: ["b"] }, null],
    [{ started: ["a"], skipped: [], failed: [] }, { title: "Auto-started 1 server", description: undefined }],
    [{ started: ["a", "b"], skipped: ["c"], failed: [] }, { title: "Auto-started 2 servers", description: "1 skipped" }],
    [{ started: ["a"], skipped: [], failed: ["b", "c"] }, { title: "Auto-started 1 server", description: "2 failed" }],
    [{ started: ["a"], skipped: ["b"], failed: ["c"] }, { title: "Auto-started 1 server", description: "1 skipped, 1 failed" }],
  ])("%j gives %j", (result, toast) => expect(autoStartToast(result)).toEqual(toast));
});

describe("AutoStartTrigger", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    vi.useFakeTimers();
    resetAutoStartForTests();
    backend = new FakeBackend().install().on("auto_start_servers", () => ({ started: [], skipped: [], failed: [] }));
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  it("asks the back end once, 10 s after it mounts, however often it mounts", async () => {
    const first = render(<AutoStartTrigger />);
    await act(() => vi.advanceTimersByTimeAsync(AUTO_START_DELAY_MS - 1));
    expect(backend.callsOf("auto_start_servers")).toHaveLength(0);
    first.unmount();
    render(<AutoStartTrigger />);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(backend.callsOf("auto_start_servers")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(5 * AUTO_START_DELAY_MS));
    expect(backend.callsOf("auto_start_servers")).toHaveLength(1);
  });

  it("only logs a failed request", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    backend.on("auto_start_servers", () => {
      throw new Error("Failed to get settings: no such table");
    });
    render(<AutoStartTrigger />);
    await act(() => vi.advanceTimersByTimeAsync(AUTO_START_DELAY_MS));
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("Failed to auto-start servers:", "Failed to get settings: no such table"));
  });
});
