import { describe, expect, it } from "vitest";
import { DEFAULT_EVENT_FORM, eventFormError, eventRequest, eventState, historyServer, modIdsOf, shutdownLines, type EventForm } from "./event-rules";

const start = new Date(2030, 1, 10, 0, 0);
const end = new Date(2030, 1, 12, 0, 0);
const ready: EventForm = { ...DEFAULT_EVENT_FORM, name: " Fear ", modIds: "877752, , 927084 ,", start, end };

describe("event scheduler rules", () => {
  it.each([
    [{ is_active: false, is_started: true, is_ended: true }, "disabled"],
    [{ is_active: true, is_started: true, is_ended: true }, "ended"],
    [{ is_active: true, is_started: true, is_ended: false }, "active"],
    [{ is_active: true, is_started: false, is_ended: false }, "pending"],
  ] as const)("state of %j is %s", (e, state) => expect(eventState(e)).toBe(state));

  it("drops empty mod id parts", () => expect(modIdsOf("877752, , 927084 ,")).toEqual(["877752", "927084"]));

  it.each<[string, Partial<EventForm>, string | null]>([
    ["ready", {}, null],
    ["no name", { name: "  " }, "Event name is required"],
    ["no mods", { modIds: " , " }, "At least one Mod ID is required"],
    ["a mod id that is no whole number", { modIds: "1 -x, 2, 3a" }, "Mod IDs must be whole numbers: 1 -x, 3a"],
    ["no start", { start: null }, "Start date/time is required"],
    ["no end", { end: null }, "End date/time is required"],
    ["end equal to the start", { end: start }, "End date must be after start date"],
    ["specific with no server", { target: "specific" }, "Select at least one server or switch to 'All Servers'"],
  ])("checks: %s", (_, patch, error) => expect(eventFormError({ ...ready, ...patch })).toBe(error));

  it("builds the request: trimmed, floored, blank reasons and all servers left out", () => {
    expect(eventRequest({ ...ready, start: new Date(start.getTime() + 999), shutdownOnStart: true, reasonOnStart: "  ", reasonOnEnd: " bye " })).toEqual({
      name: "Fear",
      mod_ids: ["877752", "927084"],
      start_datetime: start.getTime() / 1000,
      end_datetime: end.getTime() / 1000,
      graceful_shutdown_on_start: true,
      restart_after_start: true,
      graceful_shutdown_on_end: false,
      restart_after_end: true,
      shutdown_reason_on_end: "bye",
    });
    expect(eventRequest({ ...ready, target: "specific", servers: ["u"] }).profile_uuids).toEqual(["u"]);
  });

  it("words the shutdown column and unknown servers", () => {
    expect(shutdownLines({ graceful_shutdown_on_start: true, restart_after_start: false, graceful_shutdown_on_end: true, restart_after_end: true })).toEqual(["Start", "End + Restart"]);
    expect(shutdownLines({ graceful_shutdown_on_start: false, restart_after_start: true, graceful_shutdown_on_end: false, restart_after_end: true })).toEqual([]);
    expect(historyServer("0123456789abcdef", new Map())).toBe("01234567…");
    expect(historyServer("u", new Map([["u", "Alpha"]]))).toBe("Alpha");
  });
});
