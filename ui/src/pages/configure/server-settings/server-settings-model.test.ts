import { describe, expect, it } from "vitest";
import {
  adjustedMods,
  bindOptionsFromDetailed,
  bindOptionsFromPlain,
  clashTooltip,
  generatePassword,
  moddedMapText,
  multihomeFlagFor,
  PASSWORD_ALPHABET,
  platformChecked,
  togglePlatform,
} from "./server-settings-model";

describe("server platforms", () => {
  it("stores ALL once all four are held and drops one from ALL", () => {
    let stored = "";
    const seen: string[] = [];
    for (const code of ["PC", "PS5", "XSX", "WINGDK", "XSX"]) {
      stored = togglePlatform(stored, code);
      seen.push(stored);
    }
    expect(seen).toEqual(["PC", "PC+PS5", "PC+PS5+XSX", "ALL", "PC+PS5+WINGDK"]);
  });

  it.each([
    ["XSX+PC", "PS5", "PC+PS5+XSX"],
    ["PC", "PC", ""],
    ["PC+ALL", "PC", "PS5+XSX+WINGDK"],
    ["PC++PS5", "ALL", "ALL"],
  ])("%s after %s stores %j", (stored, code, next) => {
    expect(togglePlatform(stored, code)).toBe(next);
  });

  it("shows every box checked for ALL", () => {
    expect(["PC", "XSX", "ALL"].map((c) => platformChecked("ALL", c))).toEqual([true, true, true]);
    expect(["PC", "XSX", "ALL"].map((c) => platformChecked("PC+PS5", c))).toEqual([true, false, false]);
  });
});

describe("bind addresses", () => {
  it("puts all interfaces first, each address once", () => {
    const detailed = [
      { ip: "192.168.1.5", label: "192.168.1.5 (eth0)" },
      { ip: "0.0.0.0", label: "0.0.0.0 (Any)" },
      { ip: "192.168.1.5", label: "again" },
      { ip: "10.0.0.2", label: "" },
    ];
    expect(bindOptionsFromDetailed(detailed)).toEqual([
      { value: "0.0.0.0", label: "0.0.0.0 (Any)" },
      { value: "192.168.1.5", label: "192.168.1.5 (eth0)" },
      { value: "10.0.0.2", label: "10.0.0.2" },
    ]);
    expect(bindOptionsFromDetailed([{ ip: "10.0.0.2", label: "" }])[0]).toEqual({ value: "0.0.0.0", label: "0.0.0.0 (All interfaces)" });
    expect(bindOptionsFromPlain(["127.0.0.1", "0.0.0.0", "10.0.0.2", "10.0.0.2"])).toEqual([
      { value: "0.0.0.0", label: "0.0.0.0 (All interfaces)" },
      { value: "10.0.0.2", label: "10.0.0.2" },
    ]);
  });

  it.each([
    ["192.168.1.199", false, false, true],
    ["192.168.1.199", true, true, undefined],
    ["0.0.0.0", true, true, false],
    ["", true, true, false],
    ["0.0.0.0", true, false, undefined],
    ["0.0.0.0", false, true, undefined],
  ] as const)("multihome address %j (on %s, present %s) sets the flag %s", (address, on, exists, flag) => {
    expect(multihomeFlagFor(address, on, exists)).toBe(flag);
  });
});

describe("password generator", () => {
  it("draws 16 characters of the 62 and redraws values at or above the limit", () => {
    const limit = 62 * Math.floor(2 ** 32 / 62);
    const feeds = [
      [limit, 0xffffffff, 0, 61, 62, ...Array<number>(11).fill(1)],
      Array<number>(16).fill(limit - 1),
    ];
    let round = 0;
    const password = generatePassword((b) => {
      b.set(feeds[round++]);
    });
    // The two redrawn values leave 14 of the first draw; the second draw fills the last two.
    expect(password).toBe("A9A" + "B".repeat(11) + PASSWORD_ALPHABET[(limit - 1) % 62].repeat(2));
    expect(round).toBe(2);
    expect(generatePassword()).toMatch(/^[A-Za-z0-9]{16}$/);
  });
});

describe("modded maps", () => {
  it.each([
    ["old map's mod out, new map's in after the rest", "111,900,222", true, "900", "333,111", "111,222,333"],
    ["only removes for a map without mods", "900, 222", true, "900", null, "222"],
    ["empties an enabled list", "900", true, "900", null, ""],
    ["leaves an empty list alone", "", false, "900", null, undefined],
    ["adds to an empty list", null, false, null, "333", "333"],
  ] as const)("%s", (_, mods, enabled, oldMods, newMods, expected) => {
    expect(adjustedMods(mods, enabled, oldMods, newMods)).toBe(expected);
  });

  it("words the question for one and for several ids", () => {
    expect(moddedMapText("Svartalfheim", "111", null)).toEqual([
      "You are selecting Svartalfheim, which is a modded map.",
      "Its mod ID (111) will be automatically added to this server's mod list.",
    ]);
    expect(moddedMapText("Forglar", "333, 444", "111,222").slice(1)).toEqual([
      "Its mod IDs (333, 444) will be automatically added to this server's mod list.",
      "The previous modded map's mod IDs (111, 222) will be removed.",
    ]);
  });

  it("names clashing profiles and where their port comes from", () => {
    expect(clashTooltip("rconPort", [{ profileName: "Second", profileUuid: "b", port: 27020, source: "staging" }])).toBe(
      "RCON port conflict detected!\nThis port is already used by:\n• Second (Staged)",
    );
  });
});
