// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_DISCORD_SETTINGS,
  buttonUpdates,
  formFrom,
  panelInterval,
  restartLines,
  restartQuestion,
  RESTART_DISABLED,
  RESTART_ENABLED,
  RESTART_TOKEN,
  sendTestErrors,
  settingsFrom,
} from "../../services/discord-settings";
import { DiscordProvider } from "../../services/DiscordProvider";
import type { DiscordSettings } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { DiscordBotSettingsDialog } from "./DiscordBotSettingsDialog";

const WAIT = { timeout: 5000 };

describe("discord settings rules", () => {
  it.each([
    ["2", 5],
    ["", 30],
    ["abc", 30],
    ["45", 45],
    ["-10", 5],
    ["12.6", 13],
  ])("interval entry %j becomes %d", (entry, secs) => {
    expect(panelInterval(entry)).toBe(secs);
  });

  it.each([
    [false, true, "", "t", [RESTART_ENABLED]],
    [true, false, "t", "t", [RESTART_DISABLED]],
    [true, true, "old", "new", [RESTART_TOKEN]],
    [true, false, "old", "new", [RESTART_DISABLED, RESTART_TOKEN]],
    [false, false, "old", "new", []],
    [true, true, "", "new", []],
    [true, true, "old", "  ", []],
    [true, true, "same", "same", []],
  ])("was %j, is %j, token %j → %j", (was, is, loaded, typed, lines) => {
    expect(restartLines(was, is, loaded, typed)).toEqual(lines);
  });

  it("words the restart question line by line", () => {
    expect(restartQuestion([RESTART_ENABLED])).toBe(
      `Discord bot lifecycle changes require a manager restart:\n\n- ${RESTART_ENABLED}\n\nWould you like to restart the Server Manager now to apply these changes?`,
    );
  });

  it("checks what a test message needs", () => {
    const form = formFrom(DEFAULT_DISCORD_SETTINGS);
    expect(sendTestErrors(form)).toEqual({ bot_token: "Bot token is required", channel_id: "Channel ID is required" });
    expect(sendTestErrors({ ...form, bot_token: "t", channel_id: "1", panel_mode: "forum_thread" })).toEqual({
      forum_thread_id: "Forum thread ID is required when using forum thread mode",
    });
    expect(sendTestErrors({ ...form, bot_token: "t", channel_id: "1" })).toEqual({});
  });

  it("fills what the back end holds as none and never turns slash commands on", () => {
    const s = settingsFrom({ ...DEFAULT_DISCORD_SETTINGS, enabled: true, bot_token: null, use_slash_commands: true });
    expect(s).toMatchObject({ enabled: true, bot_token: "", panel_mode: "channel", panel_update_interval_secs: 30, show_player_count: true });
    expect(formFrom(s).use_slash_commands).toBe(false);
    expect(buttonUpdates([{ button_id: "b", label: "B", enabled: true, allowed_role_ids: " ", allowed_user_ids: "1, 2" }])).toEqual([
      { button_id: "b", enabled: true, allowed_role_ids: null, allowed_user_ids: "1, 2" },
    ]);
  });
});

describe("discord bot dialog on the fake back end", () => {
  let backend: FakeBackend;
  let stored: DiscordSettings;
  let answer: boolean;

  beforeEach(() => {
    stored = build.discordSettings({ ...DEFAULT_DISCORD_SETTINGS, bot_token: null, channel_id: null });
    answer = false;
    backend = new FakeBackend()
      .install()
      .on("get_discord_settings", () => stored)
      // As the back end stores it: any mode but the forum thread's is the channel.
      .on("set_discord_settings", (a) => (stored = { ...stored, ...a.settings, panel_mode: a.settings.panel_mode === "forum_thread" ? "forum_thread" : "channel" }))
      .on("get_discord_button_permissions", () => [build.buttonPermission({ button_id: "start_all", label: "Start All", enabled: true })])
      .on("update_discord_button_permissions", () => [])
      .on("send_discord_test_embed", () => null)
      .on("restart_application", () => null)
      .on("plugin:dialog|ask", () => answer);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <DiscordProvider>
        <DiscordBotSettingsDialog open onOpenChange={() => undefined} />
        <Toaster />
      </DiscordProvider>,
    );
    await waitFor(() => expect(screen.getByRole("button", { name: "Save" }).hasAttribute("disabled")).toBe(false), WAIT);
  }
  const save = () => fireEvent.click(screen.getByRole("button", { name: "Save" }));
  const asked = () => backend.callsOf("plugin:dialog|ask");

  it("asks once on enabling, restarts on yes, and not for an interval change", async () => {
    answer = true;
    await open();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Discord Bot" }));
    save();
    await waitFor(() => expect(backend.callsOf("restart_application")).toHaveLength(1), WAIT);
    expect(asked()).toHaveLength(1);
    expect(asked()[0]).toMatchObject({ title: "Restart Required", kind: "warning", okLabel: "Restart Server Manager", cancelLabel: "Restart Later" });
    expect(asked()[0].message).toContain(`- ${RESTART_ENABLED}\n\n`);
    expect(asked()[0].message).not.toContain(RESTART_TOKEN);
    expect(backend.callsOf("update_discord_button_permissions")).toHaveLength(1);

    const interval = screen.getByLabelText("Panel Update Interval (seconds)");
    fireEvent.change(interval, { target: { value: "2" } });
    fireEvent.blur(interval);
    expect((interval as HTMLInputElement).value).toBe("5");
    save();
    await waitFor(() => expect(backend.callsOf("set_discord_settings")).toHaveLength(2), WAIT);
    await screen.findAllByText("Discord settings saved", {}, WAIT);
    expect(backend.callsOf("set_discord_settings")[1].settings.panel_update_interval_secs).toBe(5);
    expect(asked()).toHaveLength(1);
  });

  it("names the long work the restart would end before it asks", async () => {
    backend.on("get_restart_impact", () => [
      "Island: the server installation ends unfinished",
      "Center: the backup ends unfinished",
      "SteamCMD's download ends unfinished",
    ]);
    await open();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Discord Bot" }));
    save();
    await waitFor(() => expect(asked()).toHaveLength(1), WAIT);
    expect(asked()[0].message).toBe(
      `Discord bot lifecycle changes require a manager restart:\n\n- ${RESTART_ENABLED}\n\n` +
        "Restarting now ends what is under way:\n\n- Island: the server installation ends unfinished\n" +
        "- Center: the backup ends unfinished\n- SteamCMD's download ends unfinished\n\n" +
        "Would you like to restart the Server Manager now to apply these changes?",
    );
    expect(backend.callsOf("restart_application")).toHaveLength(0);
  });

  it("checks before Send Test, clears a message on typing, and saves with the question before sending", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Send Test" }));
    await screen.findByText("Bot token is required", {}, WAIT);
    expect(screen.getByText("Channel ID is required")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Bot Token"), { target: { value: "tok" } });
    expect(screen.queryByText("Bot token is required")).toBeNull();
    expect(backend.callsOf("set_discord_settings")).toHaveLength(0);

    fireEvent.change(screen.getByLabelText("Channel ID"), { target: { value: "42" } });
    fireEvent.click(screen.getByRole("switch", { name: "Enable Discord Bot" }));
    fireEvent.click(screen.getByRole("button", { name: "Send Test" }));
    await screen.findByText("Test message sent to Discord", {}, WAIT);
    const order = backend.calls.map((c) => c.command).filter((c) => ["set_discord_settings", "plugin:dialog|ask", "send_discord_test_embed"].includes(c));
    expect(order).toEqual(["set_discord_settings", "plugin:dialog|ask", "send_discord_test_embed"]);
    expect(backend.callsOf("restart_application")).toHaveLength(0);

    // Stored now: a later Save finds nothing to ask about.
    save();
    await waitFor(() => expect(backend.callsOf("set_discord_settings")).toHaveLength(2), WAIT);
    expect(asked()).toHaveLength(1);
  });

  it("shows a failed test and a failed save", async () => {
    stored = { ...stored, bot_token: "tok", channel_id: "42" };
    backend.on("send_discord_test_embed", () => {
      throw new Error("Failed to send test message: HTTP 403");
    });
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Send Test" }));
    await screen.findByText("Failed to send test message", {}, WAIT);

    backend.on("set_discord_settings", () => {
      throw new Error("disk full");
    });
    fireEvent.click(screen.getByRole("switch", { name: "Enable Discord Bot" }));
    save();
    await screen.findByText("Failed to save Discord settings", {}, WAIT);
    expect(asked()).toHaveLength(0);
  });

  it("stores an emptied button field as none", async () => {
    backend.on("get_discord_button_permissions", () => [build.buttonPermission({ button_id: "start_all", label: "Start All", enabled: true, allowed_role_ids: "7" })]);
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Button Security" }));
    fireEvent.change(screen.getByLabelText("Allowed Role ID(s)"), { target: { value: "" } });
    fireEvent.change(screen.getByLabelText("Allowed User ID(s)"), { target: { value: "99" } });
    save();
    await waitFor(() => expect(backend.callsOf("update_discord_button_permissions")).toHaveLength(1), WAIT);
    expect(backend.callsOf("update_discord_button_permissions")[0].permissions).toEqual([
      { button_id: "start_all", enabled: true, allowed_role_ids: null, allowed_user_ids: "99" },
    ]);
  });
});
