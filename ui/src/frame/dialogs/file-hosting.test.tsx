// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AdminListServerProvider } from "../../services/AdminListServerProvider";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { adminIds, duplicateGroupError, groupNameError, groupRows, portFrom, ruleState } from "./file-hosting";
import { FileHostingServerDialog } from "./FileHostingServerDialog";

const FH_WAIT = { timeout: 5000 };

describe("file hosting rules", () => {
  it.each([
    ["PvE-Cluster", null],
    ["a_b", null],
    ["", "Group name must be between 1 and 64 characters"],
    ["x".repeat(65), "Group name must be between 1 and 64 characters"],
    ["../x", "Group name contains invalid characters"],
    ["a\\b", "Group name contains invalid characters"],
    ["C:x", "Group name can only contain letters, numbers, underscores, and hyphens"],
    ["grüppe", "Group name can only contain letters, numbers, underscores, and hyphens"],
  ])("group name %j: %s", (name, error) => {
    expect(groupNameError(name)).toBe(error);
  });

  it("refuses a name taken in another letter case", () => {
    expect(duplicateGroupError("PvE", ["pve"])).toBe('A group named "PvE" already exists');
    expect(duplicateGroupError("PvP", ["pve"])).toBeNull();
  });

  it("lists stored groups less the deleted, with the new ones, by name in any case", () => {
    const rows = groupRows(
      [
        { name: "beta", path: "b" },
        { name: "Alpha", path: "a" },
        { name: "gone", path: "g" },
      ],
      ["Center"],
      new Set(["gone"]),
    );
    expect(rows).toEqual([
      { name: "Alpha", isNew: false },
      { name: "beta", isNew: false },
      { name: "Center", isNew: true },
    ]);
  });

  it.each([
    [[], { exists: false, active: false, protocol: "Both" }],
    [[{ name: "ARK Server - File Hosting Server - TCP", enabled: true }], { exists: true, active: true, protocol: "TCP" }],
    [[{ name: "ARK Server - File Hosting Server - UDP", enabled: false }], { exists: true, active: false, protocol: "UDP" }],
    [
      [
        { name: "ARK Server - File Hosting Server - TCP", enabled: false },
        { name: "ARK Server - File Hosting Server - UDP", enabled: true },
      ],
      { exists: true, active: true, protocol: "Both" },
    ],
  ])("rules %j read as %j", (rules, state) => {
    expect(ruleState(rules)).toEqual(state);
  });

  it("reads ports and ids as the back end wants them", () => {
    expect([portFrom("8091"), portFrom(""), portFrom("abc"), portFrom("70000"), portFrom(null)]).toEqual([8091, 8080, 8080, 8080, 8080]);
    expect(adminIds(" a \r\n\n b\n")).toEqual(["a", "b"]);
  });
});

describe("file hosting dialog on the fake back end", () => {
  let backend: FakeBackend;
  let settings: Record<string, string>;
  beforeEach(() => {
    settings = { admin_list_server_enabled: "true", admin_list_server_port: "8091" };
    backend = new FakeBackend()
      .install()
      .on("get_whitelist_server_status", () => [true, 8091])
      .on("get_app_setting_by_key", ({ key }) => (settings[key] ? { id: 1, key, value: settings[key] } : null))
      .on("update_app_setting", ({ key, update }) => {
        settings[key] = update.value;
        return { id: 1, key, value: update.value };
      })
      .on("get_existing_firewall_rules", () => [])
      .on("list_global_groups", () => [{ name: "pve", path: "/g/pve" }])
      .on("read_global_whitelist_data", () => ["id1", "id2"])
      .on("read_global_cosmetic_whitelist", () => ({ content: "1|1|1", exists: true }))
      .on("read_global_dynamic_config", () => ({ content: "", exists: false }))
      .on("create_global_group", ({ name }) => ({ name, path: `/g/${name}` }))
      .on("save_global_whitelist_data", () => null)
      .on("stop_whitelist_server_cmd", () => "stopped");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  function open(onOpenChange = vi.fn()) {
    render(
      <AdminListServerProvider>
        <FileHostingServerDialog open onOpenChange={onOpenChange} />
        <Toaster />
      </AdminListServerProvider>,
    );
    return onOpenChange;
  }
  const button = (name: string) => screen.getByRole("button", { name });

  it("refuses a taken or bad name at Add and saves only what changed", async () => {
    open();
    await screen.findByText("Server is running on port 8091", {}, FH_WAIT);
    await screen.findByText("pve", {}, FH_WAIT);
    const add = (name: string) => {
      fireEvent.click(button("Create Group"));
      fireEvent.change(screen.getByRole("textbox", { name: "Group name" }), { target: { value: name } });
      fireEvent.click(button("Add"));
    };
    add("PvE");
    await screen.findByText('A group named "PvE" already exists', {}, FH_WAIT);
    fireEvent.change(screen.getByRole("textbox", { name: "Group name" }), { target: { value: "../x" } });
    fireEvent.click(button("Add"));
    expect(screen.getByRole("alert").textContent).toBe("Group name contains invalid characters");
    fireEvent.change(screen.getByRole("textbox", { name: "Group name" }), { target: { value: "Center" } });
    fireEvent.click(button("Add"));
    screen.getByText("New");

    // Opened and edited in the admin list only.
    fireEvent.click(screen.getByRole("button", { name: /^pve/ }));
    const admin = await screen.findByRole<HTMLTextAreaElement>("textbox", { name: "Admin Whitelist" }, FH_WAIT);
    await waitFor(() => expect(admin.value).toBe("id1\nid2"), FH_WAIT);
    fireEvent.change(admin, { target: { value: "id1\n id3 \n" } });
    screen.getByText("Modified");
    fireEvent.click(button("Save Settings"));
    await screen.findByText("File hosting settings saved", {}, FH_WAIT);
    expect(backend.callsOf("create_global_group")).toEqual([{ name: "Center" }]);
    expect(backend.callsOf("save_global_whitelist_data")).toEqual([{ groupName: "pve", ids: ["id1", "id3"] }]);
    expect(backend.callsOf("save_global_cosmetic_whitelist")).toEqual([]);
    expect(backend.callsOf("start_whitelist_server_cmd")).toEqual([]);
    expect(settings).toEqual({ admin_list_server_enabled: "true", admin_list_server_port: "8091" });
  });

  it("turning the server off stops it on save; Cancel with changes asks first", async () => {
    const onOpenChange = open();
    await screen.findByText("Server is running on port 8091", {}, FH_WAIT);
    fireEvent.click(screen.getByRole("switch", { name: "Enable File Hosting Server" }));
    fireEvent.click(button("Cancel"));
    const ask = await screen.findByRole("dialog", { name: "Discard Changes" }, FH_WAIT);
    within(ask).getByText("You have unsaved changes. Discard them?");
    fireEvent.click(within(ask).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Discard Changes" })).toBeNull(), FH_WAIT);
    expect(onOpenChange).not.toHaveBeenCalled();
    fireEvent.click(button("Save Settings"));
    await screen.findByText("File hosting settings saved", {}, FH_WAIT);
    expect(backend.callsOf("stop_whitelist_server_cmd")).toEqual([{}]);
    expect(settings.admin_list_server_enabled).toBe("false");
  });

  it("a failed firewall action shows in the firewall error box and the button's Failed", async () => {
    backend.on("create_admin_list_firewall_rule", () => {
      throw new Error("Failed to create firewall rule: refused");
    });
    open();
    fireEvent.click(await screen.findByRole("button", { name: "Create Firewall Rule" }, FH_WAIT));
    await screen.findByRole("button", { name: "Failed" }, FH_WAIT);
    screen.getByText("Failed to create firewall rule: refused");
    expect(backend.callsOf("create_admin_list_firewall_rule")).toEqual([{ port: "8091", protocol: "Both" }]);
  });
});
