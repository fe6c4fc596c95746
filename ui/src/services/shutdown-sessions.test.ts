import { describe, expect, it } from "vitest";
import { EMPTY_SHUTDOWN_STATE, fromSessionList, sessionIdOf, withoutSession, withProgress, type ShutdownSession } from "./shutdown-sessions";
import { build } from "../test-support/records";

const session = (uuid: string, patch: Partial<ShutdownSession> = {}): ShutdownSession =>
  build.shutdownSession({ profile_uuid: uuid, start_time: 1700000000, is_active: true, shutdown_status: "Countdown", remaining_seconds: 60, ...patch });

describe("shutdown sessions", () => {
  it("keys sessions by profile, ids them by profile and start time, and drops ended ones", () => {
    expect(sessionIdOf(session("a"))).toBe("a_1700000000");
    let s = withProgress(EMPTY_SHUTDOWN_STATE, { session: session("a"), current_message: "", players_online: 0, progress_percentage: 10 });
    s = withProgress(s, { session: session("b"), current_message: "", players_online: 2, progress_percentage: 50 });
    expect(Object.keys(s.activeSessions)).toEqual(["a", "b"]);
    // An inactive progress ends its profile's entry.
    s = withProgress(s, { session: session("b", { is_active: false }), current_message: "", players_online: 0, progress_percentage: 100 });
    expect(Object.keys(s.sessionProgress)).toEqual(["a"]);
    // Completion by id; an unknown id changes nothing.
    expect(withoutSession(s, "zzz")).toBe(s);
    expect(withoutSession(s, "a_1700000000").activeSessions).toEqual({});
    // A fresh list keeps only the active sessions and the progress of those.
    const fresh = fromSessionList(s, [session("c"), session("a", { is_active: false })]);
    expect(Object.keys(fresh.activeSessions)).toEqual(["c"]);
    expect(fresh.sessionProgress).toEqual({});
  });

  it("keeps a session a poll missed while it is active and not yet shutting", () => {
    const progress = (s: ShutdownSession) => ({ session: s, current_message: "", players_online: 0, progress_percentage: 5 });
    let s = withProgress(EMPTY_SHUTDOWN_STATE, progress(session("counting")));
    s = withProgress(s, progress(session("shutting", { shutdown_status: "Shutting" })));
    const fresh = fromSessionList(s, [session("other")]);
    expect(Object.keys(fresh.activeSessions).sort()).toEqual(["counting", "other"]);
    expect(Object.keys(fresh.sessionProgress)).toEqual(["counting"]);
    // Listed as ended, it goes even though it was known as active.
    expect(fromSessionList(s, [session("counting", { is_active: false })]).activeSessions).toEqual({});
  });
});
