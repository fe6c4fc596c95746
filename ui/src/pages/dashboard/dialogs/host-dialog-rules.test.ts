import { describe, expect, it } from "vitest";
import { coreTooltip, coreUsage, invertCores, priorityOf, savedToast, sortedCores } from "./cpu-affinity";
import { protocolOf } from "../../../controls/firewall-protocol";
import { buttonCaption, firewallRecordFrom, portsDiffer, removeQuestion, toggleQuestion } from "./firewall-settings";

describe("firewall dialog rules", () => {
  it.each([
    ["same ports, same order", "7781,7782,27020", "7781,7782,27020", false],
    ["same ports, rules sorted", "7781,7782,7000", "7000,7781,7782", false],
    ["a changed RCON port", "7781,7782,27021", "7781,7782,27020", true],
    ["a port fewer", "7781,7782", "7781,7782,27020", true],
    ["no rule ports", "7781,7782,27020", null, false],
    ["no detection", "", "7781,7782,27020", false],
  ])("port mismatch: %s", (_n, detected, rules, differ) => {
    expect(portsDiffer(detected, rules)).toBe(differ);
  });

  it.each([
    ["TCP", "TCP"],
    ["UDP", "UDP"],
    ["Both", "Both"],
    ["tcp", "Both"],
    [null, "Both"],
  ])("protocol %s reads as %s", (value, protocol) => {
    expect(protocolOf(value)).toBe(protocol);
  });

  it("reads the stored protocol; none is no record", () => {
    expect(firewallRecordFrom(null)).toBeNull();
    const row = { profile_uuid: "a", enabled: false, profile_name: "A", rule_name: "ARK Server - A", created_at: "", updated_at: "" };
    expect(firewallRecordFrom({ ...row, protocol: "UDP" })).toMatchObject({ enabled: false, protocol: "UDP" });
    expect(firewallRecordFrom({ ...row, protocol: "sctp" })).toMatchObject({ protocol: "Both" });
  });

  it("asks in the operator's words", () => {
    expect(removeQuestion("Alpha")).toBe('Are you sure you want to remove firewall settings for "Alpha"? This will delete the Windows Firewall rules as well.');
    expect(toggleQuestion(true, "Alpha")).toBe(
      'Are you sure you want to disable the firewall rules for "Alpha"? This will disable the Windows Firewall rules but keep the firewall settings.',
    );
    expect(toggleQuestion(false, "Alpha")).toMatch(/^Are you sure you want to enable the firewall rules for "Alpha"\? This will enable /);
  });

  it.each([
    ["save", false, "idle", false, "Save"],
    ["save", true, "idle", false, "Saving..."],
    ["save", false, "success", false, "Saved!"],
    ["remove", false, "error", false, "Failed"],
    ["remove", true, "idle", false, "Removing..."],
    ["toggle", false, "idle", true, "Disable Rules"],
    ["toggle", false, "idle", false, "Enable Rules"],
    ["toggle", true, "idle", true, "Disabling..."],
    ["toggle", true, "idle", false, "Enabling..."],
    ["toggle", false, "success", true, "Success!"],
  ] as const)("%s (busy %s, %s, active %s) reads %s", (button, busy, result, active, caption) => {
    expect(buttonCaption(button, busy, result, active)).toBe(caption);
  });
});

describe("CPU affinity rules", () => {
  const others = [
    { uuid: "self", name: "Self", cpu_affinity_cores: [0, 1] },
    { uuid: "b", name: "beta", cpu_affinity_cores: [1, 1, 9] },
    { uuid: "a", name: "Alpha", cpu_affinity_cores: [1, 3] },
    { uuid: "c", name: "Gamma", cpu_affinity_cores: [] },
  ];

  it("counts each other profile once per core, by name, on the machine's cores only", () => {
    const usage = coreUsage(others, "self", 4);
    expect(usage.get(1)?.map((u) => u.name)).toEqual(["Alpha", "beta"]);
    expect(usage.get(3)?.map((u) => u.name)).toEqual(["Alpha"]);
    expect(usage.has(0)).toBe(false);
    expect(usage.has(9)).toBe(false);
    // An unknown core count keeps every core.
    expect(coreUsage(others, "self", 0).has(9)).toBe(true);
  });

  it("inverts and sorts the chosen cores", () => {
    expect(sortedCores(invertCores(new Set([0, 2]), 4))).toEqual([1, 3]);
    expect(sortedCores(invertCores(new Set(), 3))).toEqual([0, 1, 2]);
    expect(sortedCores(new Set([10, 2, 1]))).toEqual([1, 2, 10]);
  });

  it.each([
    ["Above Normal", "above normal"],
    ["HIGH", "high"],
    ["below  normal", "below normal"],
    [null, "normal"],
    ["realtime", "normal"],
  ])("stored priority %s shows as %s", (stored, priority) => {
    expect(priorityOf(stored)).toBe(priority);
  });

  it("reports the save and the badge's tooltip", () => {
    expect(savedToast([])).toEqual(["Affinity disabled", undefined]);
    expect(savedToast([1, 3])).toEqual(["CPU affinity saved", "2 core(s) selected"]);
    expect(coreTooltip([{ uuid: "a", name: "Alpha" }])).toBe("Core in use\nThis core is already used by:\n• Alpha");
  });
});
