// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandName } from "../shell/commands";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { DEFAULT_CRASH_FORM } from "../pages/dashboard/dialogs/crash-detection";
import { ALERT_MEMBER, CRASH_MEMBER, STARTUP_MEMBER, syncButtonLabel, syncToast, syncToTargets } from "./sync-to-servers";

const rows = (r: { label: string; value: string }[]) => r.map((x) => `${x.label} ${x.value}`);

describe("sync members", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend().install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  const STARTUP_FORM = { enabled: true, delete_mods_before_start: false, update_before_start: true };
  it.each([
    [
      "crash detection without restarts",
      CRASH_MEMBER.summary(DEFAULT_CRASH_FORM),
      ["Status: Disabled", "Check Interval: 30s", "Auto-Restart (Crash): Disabled", "Auto-Restart (Hung): Disabled"],
    ],
    [
      "crash detection restarting hung servers",
      CRASH_MEMBER.summary({ ...DEFAULT_CRASH_FORM, enabled: true, check_interval_secs: 45, auto_restart_hung_enabled: true, max_restart_attempts: 4, restart_window_minutes: 20 }),
      ["Status: Enabled", "Check Interval: 45s", "Auto-Restart (Crash): Disabled", "Auto-Restart (Hung): Enabled", "Restart Limits: 4 attempts / 20min"],
    ],
    ["start-up settings", STARTUP_MEMBER.summary(STARTUP_FORM), ["Status: Enabled", "Delete Mod Cache: No", "Update Before Start: Yes"]],
    [
      "alerts without a prefix",
      ALERT_MEMBER.summary({ enabled: false, ifttt_webhook_key: "k" }),
      ["Status: Disabled", "Discord Webhook: Not configured", "IFTTT: Configured", "Make Webhook: Not configured"],
    ],
    [
      "alerts with a prefix",
      ALERT_MEMBER.summary({ enabled: true, discord_webhook_url: "https://d", make_webhook_url: "https://m", server_prefix: "EU #1" }),
      ["Status: Enabled", "Discord Webhook: Configured", "IFTTT: Not configured", "Make Webhook: Configured", "Server Prefix: EU #1"],
    ],
  ])("summary of %s", (_n, summary, expected) => {
    expect(rows(summary)).toEqual(expected);
  });

  it.each<[string, () => Promise<unknown>, object, CommandName]>([
    ["crash detection", () => CRASH_MEMBER.save("u2", DEFAULT_CRASH_FORM), DEFAULT_CRASH_FORM, "update_crash_detection_settings"],
    ["start-up settings", () => STARTUP_MEMBER.save("u2", STARTUP_FORM), STARTUP_FORM, "update_startup_settings"],
  ])("%s sends the form as it is", async (_n, save, form, command) => {
    backend
      .on("update_crash_detection_settings", (a) => build.crashDetection({ ...a.request, profile_uuid: a.profileUuid }))
      .on("update_startup_settings", () => null);
    await save();
    expect(backend.callsOf(command)).toEqual([{ profileUuid: "u2", request: form }]);
  });

  it("alerts create the missing row (alerts off) before the update, and only then", async () => {
    const order: string[] = [];
    const stored = new Set(["has"]);
    backend
      .on("get_alert_settings_by_profile", (a) => (stored.has(a.profileUuid) ? build.alertSettings({ profile_uuid: a.profileUuid }) : null))
      .on("create_alert_settings", ({ request }) => {
        order.push(`create ${request.profile_uuid} ${request.enabled}`);
        stored.add(request.profile_uuid);
        return build.alertSettings(request);
      })
      .on("update_alert_settings", (a) => {
        if (!stored.has(a.profileUuid)) throw "no rows";
        order.push(`update ${a.profileUuid}`);
        return build.alertSettings({ ...a.request, profile_uuid: a.profileUuid });
      });
    const request = { enabled: true, discord_webhook_url: "https://d" };
    const outcome = await syncToTargets(ALERT_MEMBER, request, [
      { uuid: "has", name: "A" },
      { uuid: "new", name: "B" },
    ]);
    expect(outcome).toEqual({ done: 2, failed: [] });
    expect(order).toEqual(["update has", "create new false", "update new"]);
    expect(backend.callsOf("update_alert_settings").map((c) => c.request)).toEqual([request, request]);
  });

  it("goes on past a failure, counts progress and names the failed server with the back end's text", async () => {
    backend.on("update_startup_settings", (a) => {
      if (a.profileUuid === "b") throw "'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it there first.";
    });
    const progress: number[] = [];
    const form = { enabled: true, delete_mods_before_start: false, update_before_start: true };
    const outcome = await syncToTargets(
      STARTUP_MEMBER,
      form,
      ["a", "b", "c"].map((u) => ({ uuid: u, name: u.toUpperCase() })),
      (n) => progress.push(n),
    );
    expect(progress).toEqual([1, 2, 3]);
    expect(syncToast(outcome)).toEqual({
      kind: "warning",
      title: "Synced to 2 servers, failed for 1",
      description: "B: 'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it there first.",
    });
  });

  it.each([
    [{ done: 1, failed: [] }, "Settings synced to 1 server"],
    [{ done: 3, failed: [] }, "Settings synced to 3 servers"],
    [{ done: 1, failed: [{ name: "X", error: "e" }] }, "Synced to 1 server, failed for 1"],
  ])("toast title of %o", (outcome, title) => {
    expect(syncToast(outcome).title).toBe(title);
  });

  it.each([
    [0, "Sync to 0 Servers"],
    [1, "Sync to 1 Server"],
    [2, "Sync to 2 Servers"],
  ])("button with %i chosen", (n, label) => expect(syncButtonLabel(n)).toBe(label));
});
