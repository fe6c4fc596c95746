// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { GlobalServerResourceProvider } from "./GlobalServerResourceProvider";
import { DIRECT_REQUEST_MS, GIVE_UP_MS, useServerResourceWatch, type ResourceWatchInputs } from "./server-resource-watch";

const sample = (trackingId: string, cpuUsage: number) => ({
  trackingId,
  cpuUsage,
  memoryUsage: 512 * 1048576,
  memoryUsageMb: 512,
  isRunning: true,
  timestamp: 1,
});

const starting: ResourceWatchInputs = { trackingId: "t-1", running: false, starting: true, updating: false, stopping: false };
const stopped: ResourceWatchInputs = { ...starting, starting: false };

function wrapper({ children }: { children: ReactNode }) {
  return <GlobalServerResourceProvider>{children}</GlobalServerResourceProvider>;
}

// Lets the fake back end's promise chains run without moving the clock.
async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("server resource watch", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  it("a start without samples asks once after 2 s and stops waiting after 8 s", async () => {
    const be = new FakeBackend().on("get_server_resource_usage", () => ({ ...sample("t-1", 0), isRunning: false })).install();
    const { result } = renderHook(() => useServerResourceWatch(starting), { wrapper });
    await settle();
    expect(result.current.loading).toBe(true);
    await advance(DIRECT_REQUEST_MS - 1);
    expect(be.callsOf("get_server_resource_usage")).toEqual([]);
    await advance(1);
    expect(be.callsOf("get_server_resource_usage")).toEqual([{ trackingId: "t-1" }]);
    // A reply of a server that is not running is no sample: still waiting.
    expect(result.current).toMatchObject({ loading: true, usage: undefined });
    await advance(GIVE_UP_MS - DIRECT_REQUEST_MS - 1);
    expect(result.current.loading).toBe(true);
    await advance(1);
    expect(result.current).toMatchObject({ loading: false, usage: undefined, error: null });
    await advance(60_000);
    expect(be.callsOf("get_server_resource_usage")).toHaveLength(1);
  });

  it("the direct reply of a running server ends the wait; an event of its own ends it sooner", async () => {
    const be = new FakeBackend().on("get_server_resource_usage", () => sample("t-1", 12.5)).install();
    const { result, unmount } = renderHook(() => useServerResourceWatch(starting), { wrapper });
    await settle();
    await advance(DIRECT_REQUEST_MS);
    await settle();
    expect(result.current).toMatchObject({ loading: false, usage: { cpuUsage: 12.5 } });
    unmount();

    const second = renderHook(() => useServerResourceWatch(starting), { wrapper });
    await settle();
    // Another server's sample is not this one's.
    be.emit("server-resource-usage", sample("t-2", 50));
    await settle();
    expect(second.result.current.loading).toBe(true);
    be.emit("server-resource-usage", sample("t-1", 33));
    await settle();
    expect(second.result.current).toMatchObject({ loading: false, usage: { cpuUsage: 33 } });
    await advance(GIVE_UP_MS);
    expect(be.callsOf("get_server_resource_usage")).toHaveLength(1);
  });

  it("a server that stops drops its sample and ignores what arrives later", async () => {
    let reply = sample("t-1", 5);
    const be = new FakeBackend().on("get_server_resource_usage", () => reply).install();
    const { result, rerender } = renderHook((i: ResourceWatchInputs) => useServerResourceWatch(i), {
      wrapper,
      initialProps: starting,
    });
    await settle();
    rerender(stopped);
    await settle();
    expect(result.current).toMatchObject({ loading: false, usage: undefined });
    // The timers of the ended watch never fire, and a stopped server shows no sample.
    reply = sample("t-1", 99);
    await advance(GIVE_UP_MS * 2);
    expect(be.callsOf("get_server_resource_usage")).toEqual([]);
    be.emit("server-resource-usage", sample("t-1", 99));
    await settle();
    expect(result.current.usage).toBeUndefined();
  });

  it("no tracking id watches nothing", async () => {
    const be = new FakeBackend().install();
    const { result } = renderHook(() => useServerResourceWatch({ ...starting, trackingId: undefined }), { wrapper });
    await advance(GIVE_UP_MS);
    expect(result.current).toMatchObject({ loading: false, usage: undefined });
    expect(be.calls).toEqual([]);
  });
});
