// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AlertSettings } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { ProfileAlertSettingsDialog } from "./ProfileAlertSettingsDialog";
import { alertFormFrom, alertRequest, EMPTY_ALERT_FORM, saveRefusal, testRefusal } from "./alert-settings";

const WAIT = { timeout: 5000 };

describe("alert settings rules", () => {
  it("the request trims the texts and leaves blank ones out", () => {
    expect(alertRequest({ ...EMPTY_ALERT_FORM, enabled: true, discord_webhook_url: "  https://d  ", ifttt_event_name: "   ", server_prefix: "EU" })).toEqual({
      enabled: true,
      discord_webhook_url: "https://d",
      server_prefix: "EU",
    });
    expect(alertFormFrom({ id: 1, profile_uuid: "p", discord_webhook_url: null, ifttt_webhook_key: null, ifttt_event_name: null, make_webhook_url: "https://m", enabled: true, server_prefix: null, created_at: "", updated_at: "" })).toEqual({ ...EMPTY_ALERT_FORM, enabled: true, make_webhook_url: "https://m" });
  });

  it.each([
    [{ enabled: false, discord_webhook_url: "https://d" }, "Please enable alerts first"],
    [{ enabled: true, ifttt_event_name: "ark_server_alert" }, "Please configure at least one webhook"],
    [{ enabled: true, discord_webhook_url: " " }, "Please configure at least one webhook"],
    [{ enabled: true, ifttt_webhook_key: "k" }, null],
    [{ enabled: true, make_webhook_url: "https://m" }, null],
  ])("a test with %o is refused with %s", (fields, refusal) => expect(testRefusal({ ...EMPTY_ALERT_FORM, ...fields })).toBe(refusal));

  it.each([
    ["discord_webhook_url", "not a url", "Discord webhook URL must be a valid HTTP/HTTPS URL"],
    ["discord_webhook_url", "ftp://discord.com/api/webhooks/1", "Discord webhook URL must be a valid HTTP/HTTPS URL"],
    ["discord_webhook_url", "discord.com/api/webhooks/1", "Discord webhook URL must be a valid HTTP/HTTPS URL"],
    ["discord_webhook_url", "  HTTPS://discord.com/api/webhooks/1 ", null],
    ["discord_webhook_url", "http://127.0.0.1:9/hook", null],
    ["discord_webhook_url", "   ", null],
    ["make_webhook_url", "ftp://x", "Make webhook URL must be a valid HTTP/HTTPS URL"],
    ["make_webhook_url", "hook.eu1.make.com/abc", "Make webhook URL must be a valid HTTP/HTTPS URL"],
    ["make_webhook_url", "https://hook.eu1.make.com/abc", null],
  ] as const)("%s %j is refused at save with %s", (field, url, refusal) => expect(saveRefusal({ ...EMPTY_ALERT_FORM, [field]: url })).toBe(refusal));
});

describe("alert settings dialog on the fake back end", () => {
  let backend: FakeBackend;
  let stored: AlertSettings | null;
  beforeEach(() => {
    stored = null;
    backend = new FakeBackend()
      .install()
      .on("get_alert_settings_by_profile", () => stored)
      .on("create_alert_settings", (a) => (stored = build.alertSettings({ id: 1, ...a.request })))
      .on("update_alert_settings", (a) => (stored = build.alertSettings({ ...stored, ...a.request, profile_uuid: a.profileUuid })))
      .on("test_alert_webhook", () => null);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("creates the missing settings with alerts off, refuses tests while off, and tests one type once on", async () => {
    render(
      <>
        <ProfileAlertSettingsDialog profile={{ uuid: "p1", name: "Island" }} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByRole("switch", { name: "Enable alerts for this server" }, WAIT);
    expect(backend.callsOf("create_alert_settings")[0].request).toMatchObject({ profile_uuid: "p1", enabled: false });
    expect(screen.getByRole("button", { name: "Server Online" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByPlaceholderText('Leave empty to use profile name: "Island"')).toBeTruthy();
    // Switched on and a key typed, but not saved: the stored settings are still off.
    fireEvent.click(screen.getByRole("switch", { name: "Enable alerts for this server" }));
    fireEvent.change(screen.getByLabelText("Webhook Key"), { target: { value: " key " } });
    fireEvent.click(screen.getByRole("button", { name: "Server Online" }));
    await screen.findByText("Please enable alerts first", {}, WAIT);
    expect(backend.callsOf("test_alert_webhook")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByText("Alert settings saved successfully", {}, WAIT);
    await waitFor(() => expect(backend.callsOf("update_alert_settings")).toEqual([{ profileUuid: "p1", request: { enabled: true, ifttt_webhook_key: "key" } }]), WAIT);
  });

  it("refuses a Discord address that is not HTTP at save, and names why a test alert failed", async () => {
    stored = build.alertSettings({ id: 1, profile_uuid: "p1", enabled: true, discord_webhook_url: "https://discord.com/api/webhooks/1" });
    backend.on("test_alert_webhook", () => {
      throw "Discord webhook failed with status: 404 Not Found";
    });
    render(
      <>
        <ProfileAlertSettingsDialog profile={{ uuid: "p1", name: "Island" }} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByRole("switch", { name: "Enable alerts for this server" }, WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Server Online" }));
    const failed = await screen.findByText("Failed to send test alert", {}, WAIT);
    expect(failed.closest("[data-sonner-toast]")?.textContent).toContain("Discord webhook failed with status: 404 Not Found");

    fireEvent.change(screen.getByLabelText("Webhook URL", { selector: "#alert-discord-p1" }), { target: { value: "not a url" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByText("Discord webhook URL must be a valid HTTP/HTTPS URL", {}, WAIT);
    expect(backend.callsOf("update_alert_settings")).toEqual([]);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});
