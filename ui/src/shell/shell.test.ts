// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { call } from "./commands";
import { EventHub, type SocketLike } from "./events";
import { errorText, invoke, isCommandNotFound } from "./invoke";
import { onTokenRefused, readTokenOnce, resetTokenForTests, tokenRefused } from "./token";

// The token, the tab's storage and the address are the window's, which the next test file may share.
afterEach(() => {
  resetTokenForTests();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
});

describe("token", () => {
  beforeEach(() => {
    resetTokenForTests();
    sessionStorage.clear();
  });

  it("is read once from the address and removed from it, other query parts kept", () => {
    window.history.replaceState(null, "", "/configure?id=7&token=secret#x");
    expect(readTokenOnce()).toBe("secret");
    expect(window.location.pathname + window.location.search + window.location.hash).toBe("/configure?id=7#x");
    // A reload of the page (fresh module state) finds it in the tab's storage.
    resetTokenForTests();
    expect(readTokenOnce()).toBe("secret");
  });
});

describe("invoke", () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    resetTokenForTests();
    sessionStorage.clear();
    window.history.replaceState(null, "", "/?token=t0k");
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    fetchMock.mockReset();
  });

  const reply = (status: number, body: string) => Promise.resolve(new Response(body, { status }));

  it("posts the arguments with the token and resolves with the JSON result", async () => {
    fetchMock.mockReturnValueOnce(reply(200, '{"a":1}'));
    await expect(invoke("get_thing", { trackingId: "x" })).resolves.toEqual({ a: 1 });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("/ipc/get_thing");
    expect(init.method).toBe("POST");
    expect(init.headers.Authorization).toBe("Bearer t0k");
    expect(JSON.parse(init.body)).toEqual({ trackingId: "x" });
  });

  it.each([
    ["a JSON error string", 400, '"Profile with UUID \'x\' not found"', "Profile with UUID 'x' not found"],
    ["a plain text body", 500, "boom", "boom"],
    ["an empty body", 404, "", "HTTP 404"],
  ])("rejects with the error text as a plain string for %s", async (_name, status, body, text) => {
    fetchMock.mockReturnValueOnce(reply(status, body));
    const err = await invoke("x").catch((e) => e);
    expect(err).toBe(text);
  });

  it("tells the frame once that the token is refused, and only on a refused token", async () => {
    const heard = vi.fn();
    const stop = onTokenRefused(heard);
    fetchMock.mockReturnValueOnce(reply(500, "boom"));
    await invoke("x").catch(() => undefined);
    expect(tokenRefused()).toBe(false);
    fetchMock.mockImplementation(() => reply(401, '"Unauthorized"'));
    await expect(invoke("x")).rejects.toBe("Unauthorized");
    await invoke("y").catch(() => undefined);
    expect(tokenRefused()).toBe(true);
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
  });

  it("rejects with a plain string when the back end is unreachable", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await expect(invoke("x")).rejects.toBe("Failed to reach the back end: Failed to fetch");
  });

  it("calls a command of the map by name, with an empty object when it takes no arguments", async () => {
    fetchMock.mockImplementation(() => reply(200, "null"));
    await call("get_eos_status");
    await call("get_server_version", { installPath: "C:\\a", profileName: "A", profileUuid: "u" });
    const sent = fetchMock.mock.calls.map(([url, init]) => [url, JSON.parse(init.body)]);
    expect(sent).toEqual([
      ["/ipc/get_eos_status", {}],
      ["/ipc/get_server_version", { installPath: "C:\\a", profileName: "A", profileUuid: "u" }],
    ]);
  });

  it("escapes shell operation names in the address", async () => {
    fetchMock.mockReturnValueOnce(reply(200, "null"));
    await invoke("plugin:window|minimize");
    expect(fetchMock.mock.calls[0][0]).toBe("/ipc/plugin%3Awindow%7Cminimize");
  });

  it.each([
    [new Error("msg"), "msg"],
    ["plain", "plain"],
    [{ code: 1 }, '{"code":1}'],
  ])("errorText(%j) is %s", (e, text) => expect(errorText(e)).toBe(text));

  it("recognises a command the back end does not have", () => {
    expect(isCommandNotFound("Command list_profiles not found")).toBe(true);
    expect(isCommandNotFound("Failed to list: Command x not found")).toBe(false);
  });
});

class FakeSocket implements SocketLike {
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  closed = false;
  close() {
    this.closed = true;
  }
  send(event: string, payload: unknown) {
    this.onmessage?.({ data: JSON.stringify({ event, payload }) });
  }
}

describe("EventHub", () => {
  function setup() {
    const sockets: FakeSocket[] = [];
    const timers: Array<() => void> = [];
    const hub = new EventHub({
      url: () => "ws://x/events",
      createSocket: () => {
        const s = new FakeSocket();
        sockets.push(s);
        return s;
      },
      setTimer: (fn) => timers.push(fn),
      clearTimer: () => undefined,
    });
    return { hub, sockets, timers };
  }

  it("delivers events by name to each listener until it unlistens", () => {
    const { hub, sockets } = setup();
    const a = vi.fn();
    const b = vi.fn();
    const offA = hub.listen("server-status-changed", a);
    hub.listen("other", b);
    expect(sockets).toHaveLength(1);
    sockets[0].send("server-status-changed", { tracking_id: "t" });
    expect(a).toHaveBeenCalledWith({ event: "server-status-changed", payload: { tracking_id: "t" } });
    expect(b).not.toHaveBeenCalled();
    offA();
    offA();
    sockets[0].send("server-status-changed", {});
    expect(a).toHaveBeenCalledTimes(1);
  });

  it("ignores messages that are not events and survives a throwing listener", () => {
    const { hub, sockets } = setup();
    const good = vi.fn();
    hub.listen("e", () => {
      throw new Error("bad listener");
    });
    hub.listen("e", good);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    sockets[0].onmessage?.({ data: "not json" });
    sockets[0].onmessage?.({ data: '{"payload":1}' });
    sockets[0].send("e", 1);
    expect(good).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it("reconnects after the connection drops and keeps the listeners", () => {
    const { hub, sockets, timers } = setup();
    const h = vi.fn();
    hub.listen("e", h);
    sockets[0].onopen?.({});
    expect(hub.connected).toBe(true);
    sockets[0].onclose?.({});
    expect(hub.connected).toBe(false);
    expect(timers).toHaveLength(1);
    timers[0]();
    expect(sockets).toHaveLength(2);
    sockets[1].send("e", 2);
    expect(h).toHaveBeenCalledWith({ event: "e", payload: 2 });
  });

  it("closes the connection when the last listener leaves and does not reconnect", () => {
    const { hub, sockets, timers } = setup();
    const off = hub.listen("e", () => undefined);
    off();
    expect(sockets[0].closed).toBe(true);
    expect(timers).toHaveLength(0);
    hub.listen("e", () => undefined);
    expect(sockets).toHaveLength(2);
  });
});
