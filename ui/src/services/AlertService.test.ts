// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { AlertSettings } from "../shell/contract";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { ALERT_TYPES, AlertService, CREATED_ALERT_MESSAGES, DEFAULT_ALERT_MESSAGES } from "./AlertService";

const row = (profile_uuid: string, id = 1) => build.alertSettings({ id, profile_uuid });

describe("alert vocabulary", () => {
  it("lists the seven types in order, and creates three of them with shorter texts than the defaults", () => {
    expect(ALERT_TYPES.map((t) => t.type)).toEqual([
      "server_starting",
      "server_online",
      "server_stopping",
      "server_offline",
      "server_updating",
      "server_checking_updates",
      "shutdown_cancelled",
    ]);
    const differing = ALERT_TYPES.filter(({ type }) => CREATED_ALERT_MESSAGES[type].message !== DEFAULT_ALERT_MESSAGES[type].message);
    expect(differing.map((t) => t.type)).toEqual(["server_updating", "server_checking_updates", "shutdown_cancelled"]);
    expect(DEFAULT_ALERT_MESSAGES.server_stopping.message).toBe("Your ARK server '{server_name}' is shutting down...\n\n{reason}");
  });
});

describe("alert settings and messages", () => {
  afterEach(cleanupPage);

  it.each([
    ["settings already there", row("p", 7), null, { id: 7 }, 0],
    ["no settings: created switched off", null, null, { id: 1 }, 1],
    ["a creation racing another", null, "Failed to create alert settings: UNIQUE constraint failed: alert_settings.profile_uuid", { id: 9 }, 1],
  ] as const)("getOrCreateAlertSettings with %s", async (_n, existing, createError, expected, creations) => {
    let stored: AlertSettings | null = existing;
    const be = new FakeBackend()
      .on("get_alert_settings_by_profile", () => stored)
      .on("create_alert_settings", ({ request }) => {
        if (createError) {
          stored = row("p", 9);
          throw new Error(createError);
        }
        return build.alertSettings({ id: 1, ...request });
      })
      .install();
    await expect(AlertService.getOrCreateAlertSettings("p")).resolves.toMatchObject(expected);
    expect(be.callsOf("create_alert_settings")).toHaveLength(creations);
    if (creations > 0) expect(be.callsOf("create_alert_settings")[0].request).toMatchObject({ profile_uuid: "p", enabled: false });
  });

  it("passes on any other failure of the creation", async () => {
    new FakeBackend()
      .on("get_alert_settings_by_profile", () => null)
      .on("create_alert_settings", () => {
        throw new Error("Database lock error: poisoned");
      })
      .install();
    await expect(AlertService.getOrCreateAlertSettings("p")).rejects.toBe("Database lock error: poisoned");
  });

  it("ensureDefaultMessages writes the creation text of each missing type only, in order", async () => {
    const messages = [{ id: 1, alert_type: "server_online", title: "Mine", message: "kept", created_at: "", updated_at: "" }];
    const be = new FakeBackend()
      .on("get_alert_messages_by_profile", () => messages)
      .on("create_alert_message", ({ request }) => {
        const row = { id: messages.length + 1, ...request, created_at: "", updated_at: "" };
        messages.push(row);
        return row;
      })
      .install();
    const all = await AlertService.ensureDefaultMessages("p");
    const created = be.callsOf("create_alert_message").map((c) => c.request);
    expect(created.map((r) => r.alert_type)).toEqual(ALERT_TYPES.map((t) => t.type).filter((t) => t !== "server_online"));
    expect(created.find((r) => r.alert_type === "shutdown_cancelled")).toEqual({
      alert_type: "shutdown_cancelled",
      title: "🔄 Shutdown Cancelled",
      message: "The shutdown of your ARK server '{server_name}' has been cancelled.\n\n{reason}",
    });
    expect(all).toHaveLength(7);
    expect(all[0]).toMatchObject({ title: "Mine", message: "kept" });
  });
});
