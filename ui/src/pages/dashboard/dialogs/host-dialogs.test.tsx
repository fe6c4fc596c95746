// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FirewallSettings } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { CpuAffinityDialog } from "./CpuAffinityDialog";
import { FirewallSettingsDialog } from "./FirewallSettingsDialog";

const HOST_WAIT = { timeout: 5000 };
const HOST_PROFILE = { uuid: "p1", name: "Island", installPath: "C:\\servers\\island" };

describe("firewall dialog on the fake back end", () => {
  let backend: FakeBackend;
  let stored: FirewallSettings | null;
  beforeEach(() => {
    stored = null;
    backend = new FakeBackend()
      .install()
      .on("get_firewall_settings", () => stored)
      .on("get_detected_server_ports", () => "7781,7782,27020")
      .on("get_firewall_rule_ports", () => "7781,7782,27020")
      .on("create_or_update_firewall", () => null)
      .on("set_firewall_enabled_for_profile", () => null)
      .on("remove_firewall_for_profile", () => null);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <>
        <FirewallSettingsDialog profile={HOST_PROFILE} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findAllByText("7781,7782,27020", {}, HOST_WAIT);
  }
  const button = (name: string) => screen.getByRole("button", { name });

  it("without settings shows no status; a first save with the switch on shows the rule and its ports", async () => {
    await open();
    expect(screen.queryByText("Current Firewall Rules Status")).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
    expect(screen.getByRole("switch", { name: "Enable Firewall Management" }).getAttribute("aria-checked")).toBe("false");
    expect(backend.callsOf("get_firewall_rule_ports")).toEqual([]);
    fireEvent.click(screen.getByRole("switch", { name: "Enable Firewall Management" }));
    fireEvent.click(button("Save"));
    await screen.findByRole("button", { name: "Saved!" }, HOST_WAIT);
    expect(backend.callsOf("create_or_update_firewall")).toEqual([
      { request: { profile_uuid: "p1", profile_name: "Island", install_path: HOST_PROFILE.installPath, protocol: "Both", enabled: true } },
    ]);
    screen.getByText("Rule: ARK Server - Island");
    screen.getByText("Active");
    expect(backend.callsOf("get_firewall_rule_ports")).toEqual([{ ruleName: "ARK Server - Island", protocol: "Both" }]);
  });

  it("asks before switching the rules; declining calls nothing, accepting turns them off", async () => {
    stored = build.firewallSettings({ profile_uuid: "p1", enabled: true, profile_name: "Island", protocol: "TCP", rule_name: "ARK Server - Island" });
    backend.on("get_firewall_rule_ports", () => "7781,7782,27019");
    await open();
    screen.getByText("⚠️ Port mismatch detected - rules will be updated on next server start.");
    fireEvent.click(button("Disable Rules"));
    let ask = await screen.findByRole("dialog", { name: "Disable Firewall Rules" }, HOST_WAIT);
    within(ask).getByText(/This will disable the Windows Firewall rules but keep the firewall settings\.$/);
    fireEvent.click(within(ask).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Disable Firewall Rules" })).toBeNull(), HOST_WAIT);
    expect(backend.callsOf("set_firewall_enabled_for_profile")).toEqual([]);
    fireEvent.click(button("Disable Rules"));
    ask = await screen.findByRole("dialog", { name: "Disable Firewall Rules" }, HOST_WAIT);
    fireEvent.click(within(ask).getByRole("button", { name: "Disable Rules" }));
    await screen.findByText("Inactive", {}, HOST_WAIT);
    expect(backend.callsOf("set_firewall_enabled_for_profile")).toEqual([{ profileUuid: "p1", enabled: false }]);
  });

  it("shows a refusal in the error box and a toast, and the button's Failed", async () => {
    stored = build.firewallSettings({ profile_uuid: "p1", enabled: true, profile_name: "Island", protocol: "Both", rule_name: "ARK Server - Island" });
    backend.on("remove_firewall_for_profile", () => {
      throw new Error("Failed to delete firewall rule: access denied");
    });
    await open();
    fireEvent.click(button("Remove"));
    const ask = await screen.findByRole("dialog", { name: "Remove Firewall Settings" }, HOST_WAIT);
    fireEvent.click(within(ask).getByRole("button", { name: "Remove" }));
    const text = "Failed to remove firewall settings: Failed to delete firewall rule: access denied";
    await screen.findByRole("button", { name: "Failed" }, HOST_WAIT);
    expect(screen.getByRole("alert").textContent).toBe(text);
    await waitFor(() => expect(screen.getAllByText(text).length).toBe(2), HOST_WAIT);
    // The dialog keeps its values.
    screen.getByText("Rule: ARK Server - Island");
  });
});

describe("CPU affinity dialog on the fake back end", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend()
      .install()
      .on("get_cpu_core_count", () => 4)
      .on("get_profile_cpu_affinity", () => [0, 2])
      .on("get_profile_process_priority", () => "Above Normal")
      .on("get_all_profiles_cpu_affinity", () => [
        { uuid: "p1", name: "Island", cpu_affinity_cores: [0, 2] },
        { uuid: "p2", name: "Ragnarok", cpu_affinity_cores: [1, 1, 7] },
      ])
      .on("set_profile_process_priority", () => null)
      .on("set_profile_cpu_affinity", () => null);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <>
        <CpuAffinityDialog profile={HOST_PROFILE} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByRole("checkbox", { name: "CPU 3" }, HOST_WAIT);
  }
  const core = (n: number) => screen.getByRole<HTMLInputElement>("checkbox", { name: `CPU ${n}` });

  it("inverts 0 and 2 of four, shows one badge for the other server and saves both values", async () => {
    await open();
    expect([0, 1, 2, 3].map((n) => core(n).checked)).toEqual([true, false, true, false]);
    await screen.findByTestId("core-badge-1", {}, HOST_WAIT);
    expect(screen.getByTestId("core-badge-1").getAttribute("title")).toBe("Core in use\nThis core is already used by:\n• Ragnarok");
    expect(screen.queryByTestId("core-badge-0")).toBeNull();
    screen.getByText("Above Normal");
    fireEvent.click(screen.getByRole("button", { name: "Invert" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("CPU affinity saved", {}, HOST_WAIT);
    screen.getByText("2 core(s) selected");
    expect(backend.callsOf("set_profile_process_priority")).toEqual([{ profileUuid: "p1", priority: "above normal" }]);
    expect(backend.callsOf("set_profile_cpu_affinity")).toEqual([{ profileUuid: "p1", cores: [1, 3] }]);
  });

  it("nothing chosen disables affinity; a failed save keeps the dialog", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    backend.on("set_profile_cpu_affinity", () => {
      throw new Error("profile not found");
    });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Failed to save CPU affinity", {}, HOST_WAIT);
    backend.on("set_profile_cpu_affinity", () => null);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Affinity disabled", {}, HOST_WAIT);
    expect(backend.callsOf("set_profile_cpu_affinity").at(-1)).toEqual({ profileUuid: "p1", cores: [] });
  });

  it("a machine of unknown size shows no cores", async () => {
    backend.on("get_cpu_core_count", () => {
      throw new Error("unknown");
    });
    render(<CpuAffinityDialog profile={HOST_PROFILE} open onOpenChange={() => undefined} />);
    await screen.findByText("No CPU information available.", {}, HOST_WAIT);
  });
});
