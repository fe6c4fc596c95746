// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { ALERT_TYPES, CREATED_ALERT_MESSAGES, DEFAULT_DISCORD_APPEARANCE } from "../../services/AlertService";
import type { AlertMessage } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { buildExportFile, checkExportFile, exportFileName } from "./alert-export";
import { AlertMessagesDialog } from "./AlertMessagesDialog";

const WAIT = { timeout: 5000 };

// A good export file as an import reads it from disk: free JSON, which the cases below spoil.
function validFile(): Record<string, any> {
  const messages = Object.fromEntries(ALERT_TYPES.map((t) => [t.type, { title: `T ${t.type}`, message: `M ${t.type}` }]));
  return JSON.parse(JSON.stringify(buildExportFile(messages, DEFAULT_DISCORD_APPEARANCE, {}, new Date("2025-01-31T12:30:45.123Z"))));
}

describe("export files", () => {
  it("are named after the moment of export", () => {
    expect(exportFileName(new Date("2025-01-31T12:30:45.678Z"))).toBe("alert-settings-2025-01-31T12-30-45.json");
  });

  it.each<[string, (f: Record<string, any>) => void, string]>([
    ["another version", (f) => (f.version = "2.0"), "Unsupported export version: 2.0"],
    ["no messages", (f) => delete f.alertMessages, "Invalid file format: missing or invalid 'alertMessages' section"],
    ["messages as a list", (f) => (f.alertMessages = []), "Invalid file format: missing or invalid 'alertMessages' section"],
    ["no appearance", (f) => (f.discordAppearance = "x"), "Invalid file format: missing or invalid 'discordAppearance' section"],
    ["a missing type", (f) => delete f.alertMessages.server_offline, "Invalid file format: missing alert type 'server_offline'"],
    [
      "a title that is no text",
      (f) => (f.alertMessages.server_online.title = 5),
      "Invalid file format: alert type 'server_online' must have 'title' and 'message' strings",
    ],
    [
      "a text switch",
      (f) => (f.discordAppearance.custom_appearance_enabled = "true"),
      "Invalid file format: 'custom_appearance_enabled' must be a boolean",
    ],
    ["an unknown format", (f) => (f.discordAppearance.format_mode = "html"), "Invalid file format: 'format_mode' must be 'embed' or 'plain_text'"],
    ["no timestamp switch", (f) => delete f.discordAppearance.embed_include_timestamp, "Invalid file format: 'embed_include_timestamp' must be a boolean"],
  ])("with %s are refused", (_n, spoil, error) => {
    const file = validFile();
    spoil(file);
    expect(checkExportFile(file)).toEqual({ ok: false, error });
  });

  it("without the update check type, or without an appearance record, still import", () => {
    const file = validFile();
    delete file.alertMessages.server_checking_updates;
    const checked = checkExportFile(file);
    expect(checked.ok && Object.keys(checked.file.alertMessages)).toHaveLength(6);
    const bare = buildExportFile(file.alertMessages, null, {}, new Date());
    expect(bare.discordAppearance).toEqual({ custom_appearance_enabled: false, format_mode: "embed", embed_include_timestamp: true });
    expect(checkExportFile(JSON.parse(JSON.stringify(bare))).ok).toBe(true);
  });
});

// A back end holding the messages of "default" in memory.
function messageBackend() {
  const rows: AlertMessage[] = [];
  let failOn: string | null = null;
  const backend = new FakeBackend()
    .on("get_alert_messages_by_profile", () => rows.map((r) => ({ ...r })))
    .on("create_alert_message", ({ request }) => {
      rows.push({ id: rows.length + 1, alert_type: request.alert_type, title: request.title, message: request.message, created_at: "", updated_at: "" });
      return rows[rows.length - 1];
    })
    .on("update_alert_message", ({ id, request }) => {
      const row = rows.find((r) => r.id === id)!;
      if (row.alert_type === failOn) throw "database is locked";
      Object.assign(row, request);
      return row;
    })
    .on("get_discord_appearance_settings", () => build.discordAppearance(DEFAULT_DISCORD_APPEARANCE))
    .on("update_discord_appearance_settings", ({ request }) => build.discordAppearance(request))
    .install();
  return { backend, rows, failOn: (type: string | null) => (failOn = type) };
}

const saveButton = () => screen.getByRole("button", { name: /Save Messages|Saved!/ });
const titleOf = (label: string) => screen.getByRole("region", { name: label }).querySelector("input") as HTMLInputElement;

describe("the alert messages dialog", () => {
  afterEach(cleanupPage);

  function open() {
    render(
      <>
        <AlertMessagesDialog open onOpenChange={() => {}} />
        <Toaster />
      </>,
    );
  }

  it("creates the missing messages first and saves only texts, not an unchanged appearance", async () => {
    const { backend, rows } = messageBackend();
    open();
    await screen.findByRole("region", { name: "Shutdown Cancelled" }, WAIT);
    expect(rows.map((r) => r.alert_type)).toEqual(ALERT_TYPES.map((t) => t.type));
    expect(rows[0]).toMatchObject(CREATED_ALERT_MESSAGES.server_starting);
    const labels = new Set(ALERT_TYPES.map((t) => t.label));
    const cards = screen.getAllByRole("region").map((r) => r.getAttribute("aria-label") ?? "");
    expect(cards.filter((c) => labels.has(c))).toEqual(ALERT_TYPES.map((t) => t.label));

    fireEvent.change(titleOf("Server Online"), { target: { value: "Up!" } });
    fireEvent.click(saveButton());
    await screen.findByText("Alert settings saved successfully", {}, WAIT);
    expect(screen.getByRole("button", { name: "Saved!" })).toBeTruthy();
    expect(backend.callsOf("update_alert_message").map((c) => c.id)).toEqual([2]);
    expect(rows[1].title).toBe("Up!");
    expect(backend.callsOf("update_discord_appearance_settings")).toHaveLength(0);
  });

  it("keeps what a failed save did not write, and the next save writes only that", async () => {
    const { backend, rows, failOn } = messageBackend();
    open();
    await screen.findByRole("region", { name: "Server Offline" }, WAIT);
    fireEvent.change(titleOf("Server Starting"), { target: { value: "A" } });
    fireEvent.change(titleOf("Server Offline"), { target: { value: "B" } });
    failOn("server_offline");
    fireEvent.click(saveButton());
    await screen.findByText("Failed to save alert settings", {}, WAIT);
    expect(rows[0].title).toBe("A");
    await waitFor(() => expect(saveButton().hasAttribute("disabled")).toBe(false), WAIT);
    expect(titleOf("Server Offline").value).toBe("B");

    failOn(null);
    const before = backend.callsOf("update_alert_message").length;
    fireEvent.click(saveButton());
    await screen.findByText("Alert settings saved successfully", {}, WAIT);
    expect(backend.callsOf("update_alert_message").slice(before).map((c) => c.id)).toEqual([4]);
    expect(rows[3].title).toBe("B");
  });

  it("imports a file as edits only, and names a refused one", async () => {
    const { backend, rows } = messageBackend();
    const file = validFile();
    delete file.alertMessages.server_checking_updates;
    file.discordAppearance.placeholder_reason_label = "Why: ";
    let content: unknown = file;
    backend.on("plugin:dialog|open", () => "/in/alerts.json").on("read_json_file", () => ({ success: true, content, error: null }));
    open();
    await screen.findByRole("region", { name: "Server Offline" }, WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Import" }));
    await screen.findByText("Alert settings imported successfully", {}, WAIT);
    expect(titleOf("Server Online").value).toBe("T server_online");
    expect(screen.queryByRole("region", { name: "Checking for Updates" })).toBeNull();
    expect((screen.getByLabelText("Reason Label") as HTMLInputElement).value).toBe("Why: ");
    expect(backend.callsOf("update_alert_message")).toHaveLength(0);

    fireEvent.click(saveButton());
    await screen.findByText("Alert settings saved successfully", {}, WAIT);
    expect(rows.find((r) => r.alert_type === "server_checking_updates")!.title).toBe(CREATED_ALERT_MESSAGES.server_checking_updates.title);
    expect(backend.callsOf("update_discord_appearance_settings")[0].request).toMatchObject({ placeholder_reason_label: "Why: " });

    content = { ...file, version: "2.0" };
    fireEvent.click(screen.getByRole("button", { name: "Import" }));
    await screen.findByText("Unsupported export version: 2.0", {}, WAIT);
    expect(screen.getAllByText("Failed to import settings").length).toBeGreaterThan(0);
  });
});
