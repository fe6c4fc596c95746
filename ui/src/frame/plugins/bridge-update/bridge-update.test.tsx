// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend, type Handler } from "../../../test-support/fake-backend";
import { PluginUpdateBadge } from "../../badges/PluginUpdateBadge";
import { bridgeOutdated, isBlocked, outdatedServers, resultSummary, updateRequest, type BridgeServer } from "./bridge-rules";

const server = (profile_uuid: string, plugin_version: string | null, server_status: BridgeServer["server_status"] = "Offline"): BridgeServer => ({
  profile_uuid,
  profile_name: `Server ${profile_uuid}`,
  install_path: `/srv/${profile_uuid}`,
  plugin_version,
  server_status,
});

describe("bridge plugin versions", () => {
  it.each([
    ["1.0.0", "v1.1.0", true],
    ["v1.0.9", "1.1.0", true],
    ["1.1.0", "v1.1.0", false],
    ["v1.1", "v1.1.0", false],
    ["1.2.0", "v1.1.0", false],
    ["1.10.0", "v1.9.0", false],
    ["1.9.0", "v1.10.0", true],
    [null, "v1.1.0", false],
    ["", "v1.1.0", false],
    ["1.0.0", "", false],
  ])("%s against %s: outdated %s", (installed, latest, outdated) => {
    expect(bridgeOutdated(installed, latest)).toBe(outdated);
  });

  it.each([
    ["Starting", true],
    ["Updating", true],
    ["CheckingUpdates", true],
    ["Verifying", true],
    ["Stopping", true],
    ["Online", false],
    ["Offline", false],
    ["Crashed", false],
  ])("%s blocked %s", (status, blocked) => {
    expect(isBlocked({ server_status: status })).toBe(blocked);
  });

  it("updates the chosen servers that are not blocked, the online ones by hot-reload", () => {
    const servers = [server("a", "1.0", "Online"), server("b", "1.0"), server("c", "1.0", "Stopping"), server("d", "1.0", "Online")];
    expect(updateRequest(servers, new Set(["a", "b", "c"]))).toEqual({ profileUuids: ["a", "b"], useArkapiForUuids: ["a"] });
    expect(outdatedServers([server("x", "1.0.0"), server("y", "v1.1.0"), server("z", "1.2.0")], { tag_name: "v1.1.0" }).map((s) => s.profile_uuid)).toEqual(["x"]);
  });

  it.each([
    [[true, true], "All servers updated successfully", "2 succeeded, 0 failed"],
    [[true, false], "Some updates failed", "1 succeeded, 1 failed"],
    [[false], "Failed to update servers", "0 succeeded, 1 failed"],
  ])("results %o", (outcomes, headline, counts) => {
    const results = outcomes.map((success, i) => ({ profile_uuid: String(i), profile_name: `S${i}`, success, used_arkapi_extension: false, error: success ? null : "x" }));
    expect(resultSummary(results)).toMatchObject({ headline, counts });
  });
});

describe("plugin update badge", () => {
  afterEach(cleanupPage);
  const WAIT = { timeout: 10_000 };

  function backend(update: Handler<"update_local_bridge_plugin_multi">) {
    return new FakeBackend()
      .on("get_latest_local_bridge_release", () => ({ tag_name: "v2.0.0", body: "- one\n\n<b>raw</b>" }))
      .on("get_servers_with_local_bridge_plugin", () => [
        server("a", "v1.0.0", "Online"),
        server("b", "1.0.0"),
        server("c", "1.5.0", "Stopping"),
        server("d", "2.0.0"),
        server("e", "v3.0.0"),
      ])
      .on("update_local_bridge_plugin_multi", update)
      .install();
  }
  const mount = () =>
    render(
      <>
        <PluginUpdateBadge />
        <Toaster />
      </>,
    );

  it("lists only older plugins, keeps a blocked server out, and shows each server's failure", async () => {
    const be = backend(() => [
      { profile_uuid: "a", profile_name: "Server a", success: true, used_arkapi_extension: true, error: null },
      { profile_uuid: "b", profile_name: "Server b", success: false, used_arkapi_extension: false, error: "Failed to write file PluginInfo.json: denied" },
    ]);
    mount();
    fireEvent.click(await screen.findByRole("button", { name: "3 Plugin Updates" }, WAIT));
    const dialog = await screen.findByRole("dialog", { name: "Plugin Updates Available" }, WAIT);
    const rows = within(dialog).getAllByTestId("bridge-server");
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringContaining("Server a"), expect.stringContaining("Server b"), expect.stringContaining("Server c")]);
    const stopping = within(rows[2]).getByRole("checkbox") as HTMLInputElement;
    expect(stopping.disabled).toBe(true);
    expect(stopping.checked).toBe(false);
    expect(within(rows[2]).getByText("Blocked")).toBeTruthy();
    expect(within(dialog).getByText("Deselect All")).toBeTruthy();

    fireEvent.click(within(dialog).getByRole("button", { name: "Update 2 servers" }));
    await within(dialog).findByText("Some updates failed", {}, WAIT);
    expect(be.callsOf("update_local_bridge_plugin_multi")).toEqual([{ profileUuids: ["a", "b"], useArkapiForUuids: ["a"] }]);
    expect(within(dialog).getByText("Hot-reload — restart to apply")).toBeTruthy();
    expect(within(dialog).getByText("Failed to write file PluginInfo.json: denied")).toBeTruthy();
    fireEvent.click(within(dialog).getByText("Close", { selector: "button" }));
    await screen.findByRole("button", { name: "2 Plugin Updates" }, WAIT);
  });

  it("gives a toast with the reason when the update fails as a whole", async () => {
    backend(() => {
      throw new Error("Failed to download plugin: timed out");
    });
    mount();
    fireEvent.click(await screen.findByRole("button", { name: "3 Plugin Updates" }, WAIT));
    const dialog = await screen.findByRole("dialog", { name: "Plugin Updates Available" }, WAIT);
    fireEvent.click(within(dialog).getByRole("button", { name: "Update 2 servers" }));
    await screen.findByText("Failed to download plugin: timed out", {}, WAIT);
    await waitFor(() => expect((within(dialog).getByRole("button", { name: "Update 2 servers" }) as HTMLButtonElement).disabled).toBe(false), WAIT);
  });
});
