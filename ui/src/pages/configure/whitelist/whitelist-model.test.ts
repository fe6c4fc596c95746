import { describe, expect, it } from "vitest";
import {
  classifySource,
  EMPTY_WHITELIST,
  fetchFailureText,
  globalAddress,
  localAddress,
  normaliseIds,
  parseCosmetic,
  parseDynamic,
  preview,
  whitelistChanges,
  whitelistDirty,
  writeCosmetic,
  writeDynamic,
} from "./whitelist-model";

describe("URL source of a stored setting", () => {
  const local = localAddress(8080, "abc", "admin");
  const global = globalAddress(8080, "pve cluster", "cosmetic");
  it.each([
    ["", "disabled", null],
    ["  ", "disabled", null],
    ['""', "custom", null],
    [`"${local}"`, "local", null],
    ['"http://localhost:9000/server/x/DynamicConfig.txt"', "local", null],
    [`"${global}"`, "global", "pve cluster"],
    // The global test runs first: a loopback address of a group is still a group.
    ['"http://127.0.0.1:1/global/a%2Fb/AllowedCheaterAccountIDs.txt"', "global", "a/b"],
    ['"https://example.com/global/one/CosmeticWhitelist.txt"', "global", "one"],
    ['"https://example.com/admins.txt"', "custom", null],
    // A host that merely starts with the loopback name is somebody else's.
    ['"http://127.0.0.1.example.com/x.txt"', "custom", null],
  ])("%s reads as %s", (stored, source, group) => {
    expect(classifySource(stored)).toMatchObject({ source, group });
  });

  it("writes the addresses the classification reads back", () => {
    expect(local).toBe("http://127.0.0.1:8080/server/abc/AllowedCheaterAccountIDs.txt");
    expect(global).toBe("http://127.0.0.1:8080/global/pve%20cluster/CosmeticWhitelist.txt");
  });
});

describe("lists and texts", () => {
  it("normalises ids: trimmed, no empties, first of duplicates kept", () => {
    expect(normaliseIds([" 0002abc ", "", "b", "0002abc", "  ", "b "])).toEqual(["0002abc", "b"]);
  });

  it("parses the cosmetic text leniently and writes it strictly", () => {
    const parsed = parseCosmetic(" 968851|1|1 ,, 123|x|1,|1|1");
    expect(parsed).toEqual([
      { modId: "968851", dynamic: true, nonData: true },
      { modId: "123", dynamic: false, nonData: true },
    ]);
    expect(writeCosmetic(parsed)).toBe("968851|1|1,123|0|1");
    expect(parseCosmetic("")).toEqual([]);
  });

  it("reads dynamic entries and keeps every other line in place when written back", () => {
    const text = "; tuned for the weekend\nXPMultiplier = 2.0\n\nnot an entry\nHarvestAmountMultiplier=1.5\n";
    expect(parseDynamic(text)).toEqual([
      { key: "XPMultiplier", value: "2.0" },
      { key: "HarvestAmountMultiplier", value: "1.5" },
    ]);
    const edited = writeDynamic(text, [
      { key: "XPMultiplier", value: "3.0" },
      { key: "BabyMatureSpeedMultiplier", value: "1.0" },
    ]);
    expect(edited).toBe("; tuned for the weekend\nXPMultiplier=3.0\n\nnot an entry\nBabyMatureSpeedMultiplier=1.0\n");
    expect(writeDynamic("", [{ key: "XPMultiplier", value: "1.0" }])).toBe("XPMultiplier=1.0");
    // A commented-out entry is a comment, not a setting.
    expect(parseDynamic("# XPMultiplier=9")).toEqual([]);
  });
});

describe("pending changes", () => {
  it("lists ids added and removed per list, and changed texts with previews", () => {
    const snapshot = { ...EMPTY_WHITELIST, allowed_cheaters: ["a", "b"], cosmetic: "1|1|1" };
    const now = { ...snapshot, allowed_cheaters: ["b", "c"], cosmetic: "1|1|1,2|0|0", dynamic: "x".repeat(250) };
    expect(whitelistDirty(snapshot, now)).toBe(true);
    expect(whitelistDirty(snapshot, { ...snapshot })).toBe(false);
    const changes = whitelistChanges(snapshot, now);
    expect(changes.map((c) => [c.id, c.action, c.before, c.after])).toEqual([
      ["wl-allowed-cheaters-add-c", "added", "Not present", "Present"],
      ["wl-allowed-cheaters-remove-a", "removed", "Present", "Removed"],
      ["wl-cosmetic-content", "updated", "1|1|1", "1|1|1,2|0|0"],
      ["wl-dynamic-config", "updated", "(empty)", `${"x".repeat(200)}...`],
    ]);
    expect(changes[0].description).toBe("AllowedCheaters entry");
  });

  it("previews texts trimmed, with CRLF as LF, cut at 200 characters", () => {
    expect(preview("  \r\n ")).toBe("(empty)");
    expect(preview("a\r\nb\r\n")).toBe("a\nb");
    expect(preview("y".repeat(200))).toBe("y".repeat(200));
  });

  it("names the failed official fetch once", () => {
    expect(fetchFailureText("Failed to fetch official whitelist: HTTP error: 404 Not Found")).toBe("Failed to fetch official whitelist: HTTP error: 404 Not Found");
    expect(fetchFailureText("timeout")).toBe("Failed to fetch official whitelist: timeout");
  });
});
