// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { StartupSettingsDialog } from "./StartupSettingsDialog";

const WAIT = { timeout: 5000 };
const CONFLICT = "'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it there first.";

describe("start-up settings dialog on the fake back end", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend()
      .install()
      .on("get_startup_settings", () => build.startupSettings({ profile_uuid: "p1", enabled: true, delete_mods_before_start: true, update_before_start: false }))
      .on("update_startup_settings", () => null);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <>
        <StartupSettingsDialog profile={{ uuid: "p1", name: "Island" }} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByText("Server Startup Settings - Island", {}, WAIT);
  }
  const update = () => screen.getByRole("switch", { name: "Update Before Start" });

  it.each([
    ["a conflict refuses the switch", () => CONFLICT, "false", CONFLICT],
    ["no conflict turns it on", () => null, "true", null],
    ["a failed check turns it on", () => Promise.reject("down"), "true", null],
  ])("%s", async (_n, answer, state, text) => {
    backend.on("check_update_before_start_conflict", answer);
    await open();
    fireEvent.click(update());
    await waitFor(() => expect(backend.callsOf("check_update_before_start_conflict")).toEqual([{ profileUuid: "p1", source: "startup_settings" }]), WAIT);
    if (text) await screen.findByText(text, {}, WAIT);
    await waitFor(() => expect(update().getAttribute("aria-checked")).toBe(state), WAIT);
  });

  it("disabling keeps the feature values, shows both hints and saves exactly the three values", async () => {
    await open();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Startup Settings" }));
    screen.getByText("Enable startup settings above to configure mod cache options.");
    screen.getByText("Enable startup settings above to configure auto update options.");
    expect(screen.getByRole("switch", { name: "Delete Mod Cache Before Start" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByText("Startup settings saved successfully", {}, WAIT);
    expect(backend.callsOf("update_startup_settings")).toEqual([
      { profileUuid: "p1", request: { enabled: false, delete_mods_before_start: true, update_before_start: false } },
    ]);
  });
});
