import { describe, expect, it, vi } from "vitest";
import {
  EMPTY_AUTO_UPDATE_STATE,
  fromUpdateSessions,
  mappedUpdatePercent,
  rowCheckCaption,
  updateCheckCaption,
  updatedModsOf,
  withCheckProgress,
  withoutUpdate,
  withUpdateProgress,
  type AutoUpdateProgress,
  type AutoUpdateSession,
} from "./auto-update-sessions";
import { mappedWipePercent, withoutWipe, withWipeConfirmed, withWipeProgress, withWipeSession, wipeOptionLines, type WipeSession } from "./wipe-sessions";
import { build } from "../test-support/records";

const session = (uuid: string, patch: Partial<AutoUpdateSession> = {}): AutoUpdateSession =>
  build.autoUpdateSession({
    profile_uuid: uuid,
    tracking_id: `t-${uuid}`,
    update_type: "game",
    start_time: 1700000000,
    is_active: true,
    current_stage: "updating_game",
    ...patch,
  });
const progress = (s: AutoUpdateSession, pct = 50): AutoUpdateProgress => ({ session: s, current_message: "Updating game files...", progress_percentage: pct, stage_description: "" });

describe("auto-update sessions", () => {
  it("maps an update's progress onto the card's bar while its shutdown runs", () => {
    const shutting = progress(session("a", { current_stage: "shutting_down" }), 25);
    expect(mappedUpdatePercent(shutting, 50)).toBe(30);
    expect(mappedUpdatePercent(shutting, 25)).toBe(20);
    // Without a shutdown's progress, and in any other stage, the update's own figure.
    expect(mappedUpdatePercent(shutting, undefined)).toBe(25);
    expect(mappedUpdatePercent(progress(session("a"), 70), 50)).toBe(70);
    expect(mappedUpdatePercent(undefined, 50)).toBe(0);
  });

  it.each([
    ["Downloading update cache...", "Downloading to Cache", "Caching"],
    ["VALIDATING update cache...", "Validating Cache", "Validating"],
    ["Finalizing cache update...", "Finalizing Cache", "Finalizing"],
    ["  Checking Steam cache for updates...  ", "Checking Steam cache for updates...", "Checking"],
    ["", "Checking Updates...", "Checking"],
  ])("the check message %j reads %j on the card and %j in the row", (message, card, row) => {
    const check = { profile_uuid: "a", is_active: true, stage: "checking_updates", progress_percentage: 5, message };
    expect(updateCheckCaption(check)).toBe(card);
    expect(rowCheckCaption(check)).toBe(row);
  });

  it("keeps progress per profile, drops it on completion and on an inactive check", () => {
    let s = withUpdateProgress(EMPTY_AUTO_UPDATE_STATE, progress(session("a")));
    s = withUpdateProgress(s, progress(session("b")));
    s = withCheckProgress(s, { profile_uuid: "c", is_active: true, stage: "checking_updates", progress_percentage: 1, message: "x" });
    expect(Object.keys(s.sessionProgress)).toEqual(["a", "b"]);
    s = withoutUpdate(s, "a");
    expect(Object.keys(s.activeSessions)).toEqual(["b"]);
    expect(withoutUpdate(s, "zzz")).toBe(s);
    s = withCheckProgress(s, { profile_uuid: "c", is_active: false, stage: "checking_updates", progress_percentage: 100, message: "done" });
    expect(s.checkProgress).toEqual({});
  });

  it("takes a poll's sessions, each with the progress read for it", () => {
    const known = withUpdateProgress(EMPTY_AUTO_UPDATE_STATE, progress(session("kept"), 40));
    const fresh = fromUpdateSessions(known, [session("kept"), session("new"), session("ended"), session("off", { is_active: false })], {
      new: progress(session("new", { current_stage: "starting_server" }), 85),
      ended: null,
    });
    expect(Object.keys(fresh.activeSessions).sort()).toEqual(["kept", "new"]);
    // A failed progress read keeps the last progress known.
    expect(fresh.sessionProgress.kept.progress_percentage).toBe(40);
    expect(fresh.activeSessions.new.current_stage).toBe("starting_server");
  });

  it("reads updated mods from their text; unreadable text is none", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(updatedModsOf(session("a", { updated_mods: '[{"name":"Dino","new_version":"1.2"}]' }))).toHaveLength(1);
    expect(updatedModsOf(session("a", { updated_mods: "{broken" }))).toEqual([]);
    expect(updatedModsOf(session("a", { updated_mods: null }))).toEqual([]);
  });
});

const wipe = (patch: Partial<WipeSession> = {}): WipeSession =>
  build.wipeSession({ id: 7, profile_uuid: "w", current_stage: "staged_awaiting_confirmation", progress_percentage: 5, is_active: true, ...patch });

describe("wipe sessions", () => {
  it("follows a wipe from its start through confirmation to its end", () => {
    let s = withWipeSession({}, wipe());
    s = withWipeConfirmed(s, "w");
    expect(s.w).toMatchObject({ current_stage: "deleting", progress_percentage: 10, current_message: "User confirmed wipe, starting deletion operations..." });
    s = withWipeProgress(s, { profile_uuid: "w", progress_percentage: 60, current_message: "Deleting SavedArks", current_stage: "deleting" });
    expect(s.w).toMatchObject({ id: 7, progress_percentage: 60, current_message: "Deleting SavedArks" });
    // A confirmation of an unknown wipe changes nothing.
    expect(withWipeConfirmed(s, "other")).toBe(s);
    expect(withoutWipe(s, "w")).toEqual({});
  });

  it("maps a wipe's shutdown onto the span from 5 to 10 %", () => {
    expect(mappedWipePercent(wipe({ current_stage: "shutting_down" }), 60)).toBe(8);
    expect(mappedWipePercent(wipe({ current_stage: "deleting", progress_percentage: 40 }), 60)).toBe(40);
    expect(mappedWipePercent(undefined, 60)).toBe(0);
  });

  it("lists the wipe's options in order, databases by name or by host and database", () => {
    const options = {
      wipe_crashes: true,
      wipe_logs: true,
      wipe_cluster: false,
      wipe_saved_arks: true,
      database_wipes: [
        { enabled: true, host: "db.local", database: "ark", tables: ["a", "b", "c"] },
        { enabled: true, name: "Shop", drop_entire_database: true },
        { enabled: false, name: "Skipped" },
      ],
    };
    expect(wipeOptionLines(JSON.stringify(options))).toEqual([
      "Logs folder",
      "SavedArks folder (world + player data)",
      "Crashes folder",
      "Database: db.local/ark (3 tables)",
      "Database: Shop (entire database)",
    ]);
    expect(wipeOptionLines("{oops")).toBeNull();
    expect(wipeOptionLines(null)).toBeNull();
  });
});
