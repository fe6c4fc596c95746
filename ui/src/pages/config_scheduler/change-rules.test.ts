import { describe, expect, it } from "vitest";
import {
  DEFAULT_FORM,
  buildRequest,
  cleanPastedCron,
  configComplete,
  enableRefused,
  exportRecord,
  filterHistory,
  formOf,
  formComplete,
  historyTarget,
  keyCell,
  revertComplete,
  scheduleComplete,
  valueCell,
  withChange,
  withMultiple,
  withRepeated,
  withTarget,
  type ChangeForm,
  type HistoryEntry,
  type HistoryFilters,
  type ScheduledChange,
} from "./change-rules";
import { build } from "../../test-support/records";

const change = (over: Partial<ScheduledChange> = {}) =>
  build.scheduledChange({
    id: 1,
    name: "Weekend",
    profile_uuids: null,
    server_group_id: null,
    global_group_name: null,
    config_type: "game_user_settings",
    section: "ServerSettings",
    key: "XPMultiplier",
    value: "2.0",
    is_multikey: false,
    config_entries: null,
    schedule_type: "one_time",
    schedule_value: '{"datetime":"2030-01-05T14:30"}',
    apply_immediately: false,
    auto_revert: false,
    revert_schedule_type: null,
    revert_schedule_value: null,
    is_active: true,
    is_currently_applied: false,
    last_applied_at: null,
    next_apply_at: null,
    next_revert_at: null,
    ...over,
  });
const PAIRS = JSON.stringify([
  { match: "1.0", value: "2.0" },
  { match: "", value: "3.0" },
  { match: "5", value: "" },
]);

describe("config change table cells", () => {
  it.each([
    ["plain", change(), "XPMultiplier", "[ServerSettings] XPMultiplier", "2.0", "2.0"],
    ["repeated key", change({ is_multikey: true, value: PAIRS }), "XPMultiplier (multi)", "[ServerSettings] XPMultiplier", "2.0, 3.0, (remo...", "XPMultiplier=1.0 → 2.0\nXPMultiplier=3.0 (new)\nXPMultiplier=5 (remove)"],
    ["unreadable pairs", change({ is_multikey: true, value: "not json" }), "XPMultiplier (multi)", "[ServerSettings] XPMultiplier", "not json", "not json"],
    ["20 characters", change({ value: "abcdefghijklmnopqrst" }), "XPMultiplier", "[ServerSettings] XPMultiplier", "abcdefghijklmno...", "abcdefghijklmnopqrst"],
    [
      "entries",
      change({
        config_entries: [
          { section: "A", key: "k1", value: "v1", is_multikey: false },
          { section: null, key: "k2", value: "v2", is_multikey: false },
        ],
      }),
      "2 entries",
      "[A] k1=v1\nk2=v2",
      "v1, v2",
      "k1=v1\nk2=v2",
    ],
    ["one entry", change({ config_entries: [{ key: "k1", value: "v1" }] as ScheduledChange["config_entries"] }), "1 entry", "k1=v1", "v1", "k1=v1"],
  ])("%s", (_, c, keyText, keyTip, valueText, valueTip) => {
    expect(keyCell(c)).toEqual({ text: keyText, tooltip: keyTip });
    expect(valueCell(c)).toEqual({ text: valueText, tooltip: valueTip });
  });

  it("refuses enabling only an inactive one-time change waiting for no future time", () => {
    const now = 1_000;
    expect(enableRefused(change({ is_active: false, next_apply_at: null }), now)).toBe(true);
    expect(enableRefused(change({ is_active: false, next_apply_at: 999 }), now)).toBe(true);
    expect(enableRefused(change({ is_active: false, next_apply_at: 2_000 }), now)).toBe(false);
    expect(enableRefused(change({ is_active: false, is_currently_applied: true }), now)).toBe(false);
    expect(enableRefused(change({ is_active: false, schedule_type: "interval" }), now)).toBe(false);
    expect(enableRefused(change({ is_active: true }), now)).toBe(false);
  });

  it("puts a saved change in its row's place, or first", () => {
    const list = [change({ id: 1 }), change({ id: 2 })];
    expect(withChange(list, change({ id: 2, name: "x" })).map((c) => [c.id, c.name])).toEqual([
      [1, "Weekend"],
      [2, "x"],
    ]);
    expect(withChange(list, change({ id: 3 })).map((c) => c.id)).toEqual([3, 1, 2]);
  });
});

const single: ChangeForm = { ...DEFAULT_FORM, name: "Rates", section: "S", key: "K", value: "2", schedule: { ...DEFAULT_FORM.schedule, datetime: new Date(2030, 0, 5, 14, 30) } };

describe("config change completeness", () => {
  it.each<[string, ChangeForm, boolean]>([
    ["single key", single, true],
    ["blank name", { ...single, name: " " }, false],
    ["no section for an ini file", { ...single, section: "" }, false],
    ["no section for DynamicConfig.txt", { ...single, section: "", configType: "dynamic_config" }, true],
    ["specific with no server", { ...single, target: "specific" }, false],
    ["specific with a server", { ...single, target: "specific", servers: ["u"] }, true],
    ["group without a group", { ...single, target: "group" }, false],
    ["global group on an ini file", { ...single, target: "global_group", globalGroup: "g" }, false],
    ["global group", withTarget({ ...single, globalGroup: "g" }, "global_group"), true],
    ["repeated key without a replacement", { ...withRepeated(single, true), pairs: [{ match: "1", value: " " }] }, false],
    ["repeated key with a replacement", { ...withRepeated(single, true), pairs: [{ match: "", value: "3" }] }, true],
    ["entries with a blank value", { ...withMultiple(single, true), entries: [{ section: "S", key: "k", value: "" }] }, false],
    ["entries", { ...withMultiple(single, true), entries: [{ section: "S", key: "k", value: "v" }] }, true],
  ])("config part: %s", (_, f, done) => expect(configComplete(f)).toBe(done));

  it.each<[string, Partial<ChangeForm["schedule"]>, boolean]>([
    ["one time without a date", { type: "one_time", datetime: null }, false],
    ["interval 0", { type: "interval", interval: "0" }, false],
    ["empty interval", { type: "interval", interval: "" }, false],
    ["interval 1.5", { type: "interval", interval: "1.5" }, false],
    ["interval 2", { type: "interval", interval: "2" }, true],
    ["daily", { type: "daily", time: "03:00" }, true],
    ["six-field cron", { type: "cron", cron: "0 0 3 * * 1" }, false],
    ["weekday 7", { type: "cron", cron: "0 3 * * 7" }, false],
    ["cron", { type: "cron", cron: "0 3 * * 1" }, true],
  ])("schedule part: %s", (_, s, done) => {
    expect(scheduleComplete({ ...DEFAULT_FORM.schedule, ...s })).toBe(done);
    // The revert part follows the same rule, once it is on.
    expect(revertComplete({ ...single, autoRevert: true, revert: { ...DEFAULT_FORM.revert, ...s } })).toBe(done);
    expect(revertComplete({ ...single, autoRevert: false, revert: { ...DEFAULT_FORM.revert, ...s } })).toBe(true);
  });

  it("keeps the switches coupled", () => {
    const global = withTarget({ ...single, repeated: true }, "global_group");
    expect([global.configType, global.repeated]).toEqual(["dynamic_config", false]);
    expect(withMultiple({ ...single, repeated: true }, true).repeated).toBe(false);
    const repeated = withRepeated({ ...single, pairs: [{ match: "a", value: "b" }] }, true);
    expect([repeated.value, repeated.pairs]).toEqual(["", [{ match: "", value: "" }]]);
  });
});

describe("config change requests", () => {
  it("sends a repeated key's non-blank pairs, trimmed", () => {
    const f: ChangeForm = { ...withRepeated(single, true), pairs: [{ match: " 1.0", value: "2.0 " }, { match: "", value: "3.0" }, { match: " ", value: "" }] };
    expect(buildRequest(f)).toEqual({
      name: "Rates",
      config_type: "game_ini",
      section: "S",
      key: "K",
      value: JSON.stringify([
        { match: "1.0", value: "2.0" },
        { match: "", value: "3.0" },
      ]),
      is_multikey: true,
      schedule_type: "one_time",
      schedule_value: '{"datetime":"2030-01-05T14:30"}',
      auto_revert: false,
    });
  });

  it("sends entries, targets and the revert schedule only where they apply", () => {
    const f: ChangeForm = {
      ...withTarget({ ...single, globalGroup: "cluster" }, "global_group"),
      multiple: true,
      entries: [{ section: "ignored", key: " k ", value: " v " }],
      applyImmediately: true,
      autoRevert: true,
      revert: { ...DEFAULT_FORM.revert, interval: "12", unit: "hours" },
    };
    expect(buildRequest(f)).toEqual({
      name: "Rates",
      config_type: "dynamic_config",
      global_group_name: "cluster",
      config_entries: [{ key: "k", value: " v ", is_multikey: false }],
      schedule_type: "one_time",
      schedule_value: '{"datetime":"2030-01-05T14:30"}',
      apply_immediately: true,
      auto_revert: true,
      revert_schedule_type: "interval",
      revert_schedule_value: '{"interval":12,"unit":"hours"}',
    });
    expect(buildRequest({ ...single, target: "specific", servers: ["a", "b"] }).profile_uuids).toEqual(["a", "b"]);
    expect(buildRequest({ ...single, target: "group", groupId: 4 }).server_group_id).toBe(4);
  });

  it("pre-fills the editor from a change and back to the same request", () => {
    const c = change({
      server_group_id: 7,
      is_multikey: true,
      value: PAIRS,
      schedule_type: "cron",
      schedule_value: '{"expression":"0 6 * * 1"}',
      auto_revert: true,
      revert_schedule_type: "daily",
      revert_schedule_value: "{}",
    });
    const f = formOf(c);
    expect(f.target).toBe("group");
    expect(f.pairs).toHaveLength(3);
    expect(f.schedule.cron).toBe("0 6 * * 1");
    expect([f.revert.type, f.revert.time]).toEqual(["daily", "03:00"]);
    expect(formComplete(f)).toBe(true);
    expect(formOf(change({ is_multikey: true, value: "{" })).pairs).toEqual([{ match: "", value: "" }]);
    expect(formOf(change({ profile_uuids: [] })).target).toBe("all");
    expect(formOf(change({ global_group_name: "g", server_group_id: 3 })).target).toBe("global_group");
    expect(formOf(change({ schedule_type: "interval", schedule_value: "nope" })).schedule).toMatchObject({ type: "interval", interval: "30", unit: "minutes" });
  });

  it.each([
    ["0 0 3 * * 1", "0 3 * * 1"],
    ["\u00a00\u200b  3 *\t* 1\ufeff", "0 3 * * 1"],
    ["*/5 * * * *", "*/5 * * * *"],
    ["1 2 3", "1 2 3"],
  ])("cleans a pasted %j", (pasted, taken) => expect(cleanPastedCron(pasted)).toBe(taken));
});

describe("config history", () => {
  const names = new Map([["u1", "Alpha"]]);
  const entry = (over: Partial<HistoryEntry>): HistoryEntry => ({
    id: 1,
    scheduled_change_name: "Rates",
    action: "applied",
    profile_uuid: "u1",
    config_type: "game_ini",
    section: null,
    key: "K",
    old_value: null,
    new_value: "2",
    error_message: null,
    timestamp: new Date(2030, 0, 5, 12).getTime() / 1000,
    ...over,
  });

  it("names global groups and unknown servers", () => {
    expect(historyTarget("global:cluster", names)).toBe("Global: cluster");
    expect(historyTarget("u1", names)).toBe("Alpha");
    expect(historyTarget("gone", names)).toBe("Unknown Server");
  });

  it("filters by target, action, search and whole local days", () => {
    const list = [entry({ id: 1 }), entry({ id: 2, profile_uuid: "global:cluster", action: "failed" }), entry({ id: 3, timestamp: new Date(2030, 0, 7, 0, 0).getTime() / 1000, old_value: "old" })];
    const all: HistoryFilters = { search: "", action: "all", type: "all", target: "all", range: { first: null, last: null } };
    const ids = (f: Partial<HistoryFilters>) => filterHistory(list, { ...all, ...f }, names).map((e) => e.id);
    expect(ids({ target: "Global: cluster" })).toEqual([2]);
    expect(ids({ action: "failed" })).toEqual([2]);
    expect(ids({ search: "OLD" })).toEqual([3]);
    expect(ids({ search: "global" })).toEqual([2]);
    expect(ids({ range: { first: new Date(2030, 0, 5), last: null } })).toEqual([1, 2]);
    expect(ids({ range: { first: new Date(2030, 0, 6), last: new Date(2030, 0, 7) } })).toEqual([3]);
  });

  it("exports missing texts as empty texts, copies them as null", () => {
    const e = entry({});
    expect(Object.keys(exportRecord(e, names, true))).toHaveLength(13);
    expect(exportRecord(e, names, true)).toMatchObject({ section: "", old_value: "", error_message: "", server_name: "Alpha" });
    expect(exportRecord(e, names, false)).toMatchObject({ section: null, old_value: null });
  });
});
