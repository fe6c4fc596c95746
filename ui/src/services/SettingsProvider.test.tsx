// @vitest-environment jsdom
import { render, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ArgsOf } from "../shell/commands";
import { cleanupPage, FakeBackend, type NullReplyCommand } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { SettingsProvider, useSettings, type SettingsContextValue } from "./SettingsProvider";

const WAIT = { timeout: 10_000 };

let api: SettingsContextValue | undefined;
function Probe() {
  api = useSettings();
  return null;
}
const toasts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent ?? "");

type Op = (s: SettingsContextValue) => Promise<unknown>;
type Write = [string, NullReplyCommand, Op, unknown, string, string];
// A row of the table: the arguments are checked against the command's own.
const write = <N extends NullReplyCommand>(name: string, command: N, op: Op, args: ArgsOf<N>, success: string, failure: string): Write => [name, command, op, args, success, failure];
const SHUTDOWN = build.shutdownSettings({ timer_minutes: 5 });
const STORED_SHUTDOWN = build.shutdownSettings({ timer_minutes: 10 });
const WRITES: Write[] = [
  write("setCacheDirectory", "set_app_cache_directory", (s) => s.setCacheDirectory("/srv/cache"), { path: "/srv/cache" }, "Cache directory updated", "Failed to update cache directory"),
  write("setBackupsDirectory", "set_app_backups_directory", (s) => s.setBackupsDirectory("/srv/b"), { path: "/srv/b" }, "Backups directory updated", "Failed to update backups directory"),
  write("setCurseForgeApiKey", "set_app_curseforge_api_key", (s) => s.setCurseForgeApiKey("k"), { apiKey: "k" }, "CurseForge API key updated", "Failed to update CurseForge API key"),
  write(
    "setServerShutdownSettings",
    "set_app_server_shutdown_settings",
    (s) => s.setServerShutdownSettings(SHUTDOWN),
    { settings: SHUTDOWN },
    "Server shutdown settings updated",
    "Failed to update server shutdown settings",
  ),
];

describe("settings service", () => {
  beforeEach(() => {
    api = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  function mount(failing: string | null) {
    const be = new FakeBackend()
      .on("get_all_app_settings", () => [{ id: 1, key: "k", value: "v" }])
      .on("get_app_cache_directory", () => "/srv/cache")
      .on("get_app_server_shutdown_settings", () => STORED_SHUTDOWN);
    for (const [, command] of WRITES)
      be.on(command, () => {
        if (command === failing) throw new Error("Database lock error: poisoned");
        return null;
      });
    be.install();
    render(
      <SettingsProvider>
        <Probe />
        <Toaster />
      </SettingsProvider>,
    );
    return be;
  }

  it.each(WRITES)("%s writes, says so and reloads every setting", async (_n, command, op, args, success) => {
    const be = mount(null);
    await waitFor(() => expect(api?.isLoading).toBe(false), WAIT);
    await op(api!);
    expect(be.callsOf(command)).toEqual([args]);
    await waitFor(() => expect(toasts().some((t) => t.includes(success))).toBe(true), WAIT);
    expect(be.callsOf("get_all_app_settings")).toHaveLength(2);
  });

  it.each(WRITES)("%s refused: shown with the cause, kept as the last error and rethrown", async (_n, command, op, _args, _s, failure) => {
    mount(command);
    await waitFor(() => expect(api?.isLoading).toBe(false), WAIT);
    await expect(op(api!)).rejects.toBe("Database lock error: poisoned");
    await waitFor(() => expect(toasts().some((t) => t.includes(failure) && t.includes("Database lock error: poisoned"))).toBe(true), WAIT);
    expect(api!.lastError).toBe("Database lock error: poisoned");
  });

  it("reads the settings and the cache folder at mount, and the shutdown settings on demand", async () => {
    mount(null);
    await waitFor(() => expect(api?.cacheDirectory).toBe("/srv/cache"), WAIT);
    expect(api!.settings).toEqual([{ id: 1, key: "k", value: "v" }]);
    await expect(api!.getServerShutdownSettings()).resolves.toEqual(STORED_SHUTDOWN);
  });
});
