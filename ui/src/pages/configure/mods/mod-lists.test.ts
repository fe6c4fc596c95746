import { describe, expect, it } from "vitest";
import {
  checkAdds,
  deleteAllNotice,
  deletePermission,
  forcedEntries,
  idInputFilter,
  initialOrderOf,
  isPluginSupportMod,
  listEdit,
  moveBetween,
  moveWithin,
  runAdd,
  sizeText,
  splitEntries,
  withDev,
  type CachedModData,
  type DeleteResult,
} from "./mod-lists";
import { deleteEach } from "./DeleteAllFilesDialog";
import { cacheChoices } from "./ModCacheDialog";

const mod = (id: string, extra: Partial<CachedModData> = {}): CachedModData => ({ mod_id: id, name: `Mod ${id}`, thumbnail_url: "", date_released: "", description: null, download_count: null, author: null, website_url: null, last_updated: "", file_size_on_disk: null, ...extra });

describe("the add checks", () => {
  it.each([
    ["926259,926259", [], ["926259"], [["926259", "Mod already exists"]]],
    ["12345678901", [], [], [["12345678901", "Invalid mod ID format"]]],
    ["1234567890", [], ["1234567890"], []],
    ["926259-dev", ["926259"], [], [["926259-dev", "Mod already exists"]]],
    ["926259", ["926259-dev"], [], [["926259", "Mod already exists"]]],
    ["abc, 12-dev-dev, ,7", [], ["7"], [["abc", "Invalid mod ID format"], ["12-dev-dev", "Invalid mod ID format"]]],
  ])("%s with %j known", (input, known, accepted, failures) => {
    const r = checkAdds(input, known);
    expect(r.accepted.map((a) => a.id)).toEqual(accepted);
    expect(r.failures.map((f) => [f.id, f.error])).toEqual(failures);
  });

  it("adds what the one batch answers, and names what it lacks or why the call failed", async () => {
    const asked: string[][] = [];
    const steps: string[] = [];
    const r = await runAdd(
      "926259,926259,1-dev,99",
      [],
      async (ids) => {
        asked.push(ids);
        return [mod("926259"), mod("1")];
      },
      (p) => steps.push(`${p.completed} / ${p.total}`),
    );
    expect(asked).toEqual([["926259", "1", "99"]]);
    expect(r.added.map((a) => a.entry)).toEqual(["926259", "1-dev"]);
    expect(r.outcome).toMatchObject({ total: 4, successful: 2, failed: 2 });
    expect(r.outcome.failures).toEqual([
      { id: "926259", error: "Mod already exists" },
      { id: "99", error: "Mod not found on CurseForge" },
    ]);
    expect(steps).toEqual(["1 / 4", "1 / 4", "4 / 4"]);

    const down = await runAdd("5,6", [], () => Promise.reject(new Error("CurseForge API access forbidden (403)")));
    expect(down.outcome.failures.map((f) => f.error)).toEqual(["CurseForge API access forbidden (403)", "CurseForge API access forbidden (403)"]);
  });

  it("types only what an id list can hold", () => {
    expect(idInputFilter("926 259,x1-dev;")).toBe("926259,1-dev");
  });

  it("force-adds any digits once per list", () => {
    expect(forcedEntries(["1"], " 12345678901-dev ")).toEqual({ entries: ["1", "12345678901-dev"], id: "12345678901" });
    expect(forcedEntries(["5-dev"], "5")).toBeNull();
    expect(forcedEntries([], "12a")).toBeNull();
  });
});

describe("the list arithmetic", () => {
  it("splits, trims and drops empty entries", () => {
    expect(splitEntries(" 1, ,2-dev,,")).toEqual(["1", "2-dev"]);
    expect(splitEntries(null)).toEqual([]);
  });

  it("restores the first-loaded text when a mod goes to the other list and back", () => {
    const initialActive = initialOrderOf("3,1-dev,2");
    const initialPassive = initialOrderOf("");
    const out = moveBetween(["3", "1-dev", "2"], [], "1", true, initialActive, initialPassive);
    expect(out).toEqual({ from: ["3", "2"], to: ["1-dev"] });
    const back = moveBetween(out.to, out.from, "1", true, initialPassive, initialActive);
    expect(back).toEqual({ from: [], to: ["3", "1-dev", "2"] });
    // Not the first-loaded set: the current order, the mod appended.
    expect(moveBetween(["4"], ["2", "3"], "4", false, initialOrderOf("4"), initialActive).to).toEqual(["2", "3", "4"]);
  });

  it("swaps with a neighbour and stays put at the ends", () => {
    expect(moveWithin(["1", "2-dev", "3"], "2", -1)).toEqual(["2-dev", "1", "3"]);
    expect(moveWithin(["1", "2"], "1", -1)).toEqual(["1", "2"]);
    expect(moveWithin(["1", "2"], "2", 1)).toEqual(["1", "2"]);
  });

  it("switches the suffix in place", () => {
    expect(withDev(["1", "926259", "3"], "926259", true)).toEqual(["1", "926259-dev", "3"]);
    expect(withDev(["926259-dev"], "926259", false)).toEqual(["926259"]);
  });

  it("writes an empty list as the argument switched off without a value", () => {
    expect(listEdit("passive", [])).toEqual({ argumentName: "passivemods", enabled: false, value: null });
    expect(listEdit("active", ["1", "2-dev"])).toEqual({ argumentName: "mods", enabled: true, value: "1,2-dev" });
  });

  it.each([
    ["955333", true],
    ["955333-dev", true],
    ["9553330", false],
    ["1955333", false],
  ])("%s is the plugin support mod: %s", (entry, yes) => expect(isPluginSupportMod(entry)).toBe(yes));
});

describe("texts and permissions", () => {
  it.each([
    [undefined, "Unknown"],
    [null, "Unknown"],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.00 KB"],
    [1536, "1.50 KB"],
    [5 * 1024 ** 2, "5.00 MB"],
    [3.25 * 1024 ** 3, "3.25 GB"],
    [2048 * 1024 ** 3, "2048.00 GB"],
  ])("size %s is %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));

  it.each([
    ["abc", "Offline", true],
    ["", "Offline", false],
    [undefined, "Offline", false],
    ["abc", "Online", false],
    ["abc", "Stopping", false],
    ["abc", undefined, false],
  ])("tracking id %j with status %s may delete: %s", (tracking, status, allowed) => {
    const p = deletePermission(tracking, status);
    expect(p.allowed).toBe(allowed);
    expect(p.reason).toBe(allowed ? null : "Stop the server to delete mod files");
  });
});

describe("deleting every mod's files", () => {
  it("keeps every answer, and one failure stops nothing", async () => {
    const rows = ["1", "2", "3"].map((id) => ({ ...mod(id), is_dev: false, original_id: id }));
    const steps: number[] = [];
    const results = await deleteEach(
      rows,
      async (r) => {
        if (r.mod_id === "2") throw new Error("Permission denied");
        return r.mod_id === "1";
      },
      (done) => steps.push(done),
    );
    expect(results.map((r) => r.kind)).toEqual(["deleted", "failed", "not found"]);
    expect(steps).toEqual([0, 1, 2, 3]);
    expect(deleteAllNotice(results)).toEqual({ kind: "warning", title: "Some mod files could not be deleted", description: "Deleted 1, 1 failed" });
    const ok: DeleteResult[] = [
      { mod_id: "1", name: "a", kind: "deleted" },
      { mod_id: "2", name: "b", kind: "not found" },
    ];
    expect(deleteAllNotice(ok).description).toBe("Deleted 1 mod, 1 not found");
    expect(deleteAllNotice([ok[0], { ...ok[0], mod_id: "3" }]).description).toBe("Deleted 2 mods");
  });
});

describe("the mod cache choices", () => {
  it("hides what the profile holds and searches name, id and author", () => {
    const cached = [mod("1", { name: "Alpha" }), mod("2", { author: "Bravo Works" }), mod("3")];
    expect(cacheChoices(cached, ["1-dev"], "").shown.map((m) => m.mod_id)).toEqual(["2", "3"]);
    expect(cacheChoices(cached, [], "bravo").shown.map((m) => m.mod_id)).toEqual(["2"]);
    expect(cacheChoices(cached, [], "3").shown.map((m) => m.mod_id)).toEqual(["3"]);
  });
});
