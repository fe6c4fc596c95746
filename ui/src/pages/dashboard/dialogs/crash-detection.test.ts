import { describe, expect, it } from "vitest";
import { crashBadge, crashDetail, crashFormFrom, DEFAULT_CRASH_FORM, integerOr, setDetectHung } from "./crash-detection";

describe("crash detection form rules", () => {
  it("a missing record gives the defaults; a stored one is taken whole", () => {
    expect(crashFormFrom(null)).toEqual(DEFAULT_CRASH_FORM);
    expect(crashFormFrom(null)).toMatchObject({ enabled: false, check_interval_secs: 30, grace_period_secs: 300, detect_terminated: true, detect_hung: true });
    const stored = { ...DEFAULT_CRASH_FORM, enabled: true, discord_webhook_url: "https://d", ping_role_ids: "1,2", detect_hung: false, id: 7, profile_uuid: "p", created_at: "", updated_at: "" };
    const { id: _id, profile_uuid: _p, created_at: _c, updated_at: _u, ...form } = stored;
    expect(crashFormFrom(stored)).toEqual(form);
  });

  it.each([
    ["7", 3, 7],
    [" 10 ", 3, 10],
    ["abc", 3, 3],
    ["", 15, 15],
    ["4.5", 15, 15],
    ["2x", 3, 3],
  ])("number text %j with fallback %i gives %i", (text, fallback, value) => expect(integerOr(text, fallback)).toBe(value));

  it("switching hung detection off ends hung restarts; on leaves them", () => {
    const on = { ...DEFAULT_CRASH_FORM, auto_restart_hung_enabled: true };
    expect(setDetectHung(on, false)).toMatchObject({ detect_hung: false, auto_restart_hung_enabled: false });
    expect(setDetectHung({ ...on, detect_hung: false }, true)).toMatchObject({ detect_hung: true, auto_restart_hung_enabled: true });
  });

  it.each([
    ["terminated", "Terminated (No Crashstack)", "red", "cross"],
    ["terminated_with_crashstack", "Terminated (Crashstack)", "red", "cross"],
    ["hung", "Hung/Frozen", "default", "warning"],
    ["dialog", "Legacy Dialog Crash", "grey", "warning"],
    ["offline", "Offline Restart", "outline", "lightning"],
    ["meteor", "meteor", "grey", "warning"],
  ])("badge of %s", (type, text, style, icon) => expect(crashBadge(type)).toEqual({ text, style, icon }));

  it("the detail line shows the file and the attempt only when present", () => {
    const base = { id: 1, crash_type: "terminated", auto_restarted: false, created_at: "2026-03-01 12:30:00", crashstack_file: null, restart_attempt: 0 };
    const when = new Date(Date.UTC(2026, 2, 1, 12, 30, 0)).toLocaleString();
    expect(crashDetail(base)).toBe(when);
    expect(crashDetail({ ...base, crashstack_file: "crash.dmp", restart_attempt: 2 })).toBe(`${when} • crash.dmp • Attempt 2`);
  });
});
