// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { toPageProfile } from "../../../services/profile-record";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { LocalBridgeCard } from "./LocalBridgeCard";

const WAIT = { timeout: 5000 };
const PROFILE = toPageProfile(build.profile({ uuid: "p-1", name: "Island", install_path: "/srv/island", tracking_id: "t-1" }));
const OTHERS = [
  // Already on the latest release: still listed, as every other server with the plugin is.
  build.bridgeServer({ profile_uuid: "p-2", profile_name: "Current", plugin_version: "1.1.0", server_status: "Offline" }),
  build.bridgeServer({ profile_uuid: "p-3", profile_name: "Halting", plugin_version: "1.0.0", server_status: "Stopping" }),
];

describe("local bridge update dialog", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend()
      .on("get_local_bridge_status", () => ({ plugin_installed: true, enabled: false, pipe_name: null, server_uuid: null }))
      .on("get_local_bridge_plugin_version", () => "1.0.0")
      .on("get_latest_local_bridge_release", () => ({ tag_name: "v1.1.0", body: "Notes" }))
      .on("get_servers_with_local_bridge_plugin", () => OTHERS)
      .on("update_local_bridge_plugin_multi", (a) => a.profileUuids.map((u) => ({ profile_uuid: u, profile_name: u, success: true, used_arkapi_extension: false, error: null })))
      .install();
  });
  afterEach(cleanupPage);

  it("lists every other server with the plugin under its own heading, with Select All over all of them", async () => {
    render(
      <>
        <LocalBridgeCard profile={PROFILE} running={false} />
        <Toaster />
      </>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Check for Updates of the Local Bridge plugin" }, WAIT));
    const dialog = await screen.findByRole("dialog", { name: "Plugin Update Available" }, WAIT);
    await within(dialog).findByText("Other Servers with Plugin", undefined, WAIT);
    await waitFor(() => expect(within(dialog).getAllByTestId("bridge-other-server")).toHaveLength(2), WAIT);
    expect(within(dialog).getByTestId("bridge-latest").textContent).toBe("v1.1.0");
    for (const gone of ["Outdated Servers", "Release Notes", "Refresh"]) expect(within(dialog).queryByText(gone)).toBeNull();
    const box = (name: string) => within(dialog).getByRole("checkbox", { name }) as HTMLInputElement;
    expect(box("Halting").disabled).toBe(true);

    // Select All takes the blocked server too, which holds the update back and is named.
    fireEvent.click(within(dialog).getByRole("button", { name: "Select All" }));
    expect([box("Current").checked, box("Halting").checked]).toEqual([true, true]);
    const warning = within(dialog).getByRole("alert");
    expect(warning.textContent).toBe("Some servers are in transitional states and cannot be updated:Halting (Stopping)");
    expect((within(dialog).getByRole("button", { name: "Update 3 servers" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(within(dialog).getByRole("button", { name: "Deselect All" }));
    fireEvent.click(box("Current"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Update 2 servers" }));
    await within(dialog).findByText("Update operation complete", undefined, WAIT);
    expect(backend.callsOf("update_local_bridge_plugin_multi")).toEqual([
      { profileUuids: ["p-1"], useArkapiForUuids: [] },
      { profileUuids: ["p-2"], useArkapiForUuids: [] },
    ]);
  });
});
