import { describe, expect, it, vi } from "vitest";
import { addSupportModEdits, afterFrameworkChange, frameworkVersionText, hasSupportMod, latestVersionText, pluginVersionText, removeSupportModEdits, updateCheckFailure } from "./arkapi-rules";

describe("plugin framework support mod", () => {
  it.each([
    ["955333", "", true],
    ["", "955333", true],
    ["1,955333-dev", "", true],
    ["9553330", "", false],
    ["1955333", "2", false],
    [null, undefined, false],
    [" 955333 ,1", "", true],
  ])("mods %j passive %j present %s", (mods, passive, present) => {
    expect(hasSupportMod(mods, passive)).toBe(present);
  });

  it("adds the plain id once at the end of the active list and enables it", () => {
    expect(addSupportModEdits("1,2")).toEqual([{ argumentName: "mods", enabled: true, value: "1,2,955333" }]);
    expect(addSupportModEdits("")).toEqual([{ argumentName: "mods", enabled: true, value: "955333" }]);
    expect(addSupportModEdits("955333-dev,4")).toEqual([{ argumentName: "mods", enabled: true, value: "955333-dev,4" }]);
  });

  it("removes every form from both lists and switches an emptied list off", () => {
    expect(removeSupportModEdits("955333,1,955333-dev", "955333")).toEqual([
      { argumentName: "mods", enabled: true, value: "1" },
      { argumentName: "passivemods", enabled: false, value: null },
    ]);
    expect(removeSupportModEdits("955333", "7")).toEqual([
      { argumentName: "mods", enabled: false, value: null },
      { argumentName: "passivemods", enabled: true, value: "7" },
    ]);
  });
});

describe("framework update texts", () => {
  it.each([
    ["GitHub API rate limit exceeded", "Cannot check for updates: GitHub API rate limited. Please try again later."],
    ["Rate Limit reached", "Cannot check for updates: GitHub API rate limited. Please try again later."],
    ["GitHub API returned status: 500", "Failed to check for updates: GitHub API returned status: 500"],
  ])("%s", (error, shown) => {
    expect(updateCheckFailure(error)).toBe(shown);
  });

  it.each([
    ["v1.19", "v1.19"],
    ["1.19", "v1.19"],
    ["vv2", "vv2"],
  ])("tag %s shows %s", (tag, shown) => expect(latestVersionText(tag)).toBe(shown));

  it.each([
    ["2.1", "v2.1"],
    ["Unknown", "Unknown"],
    [null, "—"],
  ])("plugin version %s shows %s", (v, shown) => expect(pluginVersionText(v)).toBe(shown));

  it.each([
    ["1.19", "v1.19"],
    ["", "Unknown"],
    [" ", "Unknown"],
    [null, "Unknown"],
    [undefined, "Unknown"],
  ])("framework version %j shows %s", (v, shown) => expect(frameworkVersionText(v)).toBe(shown));
});

describe("after a framework change", () => {
  it("re-reads, refreshes the shared status and tells the page, even when a read fails", async () => {
    const order: string[] = [];
    const events: Event[] = [];
    vi.spyOn(console, "error").mockImplementation(() => {});
    await afterFrameworkChange({ uuid: "u1" }, "C:\\srv", {
      reloadStatus: () => Promise.reject(new Error("gone")),
      refreshProviderStatus: async (uuid, path) => void order.push(`${uuid} ${path}`),
      dispatch: (e) => events.push(e),
    });
    expect(order).toEqual(["u1 C:\\srv"]);
    expect(events).toHaveLength(1);
    expect(events[0].type).toBe("configSettingUpdated");
    expect((events[0] as CustomEvent).detail).toEqual({ targetProfile: { uuid: "u1" } });
    expect(console.error).toHaveBeenCalledWith("[ARKAPI] refresh after a framework change failed:", expect.any(Error));
  });
});
