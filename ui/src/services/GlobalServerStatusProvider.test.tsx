// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { eventHub } from "../shell";
import type { ServerStatusEvent, ServerStatusInfo } from "../shell/contract";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { GlobalServerStatusProvider, useGlobalServerStatus, useServerStatus } from "./GlobalServerStatusProvider";
import { ProfileProvider } from "./ProfileProvider";
import { ServerStatusService } from "./server-status-service";

const WAIT = { timeout: 5000 };
const record = (id: string, status: ServerStatusInfo["status"], pid: number | null = null) => build.serverStatus({ tracking_id: id, profile_name: id, status, last_updated: 1, pid });

const renders: Record<string, number> = {};

function One({ id }: { id: string }) {
  const { status, info } = useServerStatus(id);
  renders[id] = (renders[id] ?? 0) + 1;
  return <span data-testid={`s-${id}`}>{`${status} ${info?.pid ?? "-"}`}</span>;
}

function All() {
  const { statuses } = useGlobalServerStatus();
  return <span data-testid="all">{Object.keys(statuses).length}</span>;
}

function Services({ children }: { children: ReactNode }) {
  return (
    <ProfileProvider>
      <GlobalServerStatusProvider>{children}</GlobalServerStatusProvider>
    </ProfileProvider>
  );
}

describe("server status views", () => {
  beforeEach(() => {
    for (const k of Object.keys(renders)) delete renders[k];
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("a burst of changes redraws only the changed server and shares its re-reads", async () => {
    let all = { a: record("a", "Offline"), b: record("b", "Offline") };
    const gate = { release: () => {} };
    const be = new FakeBackend()
      .on("list_profiles", () => [])
      .on("get_all_server_statuses", async () => {
        // Each re-read waits until the test lets it answer.
        await new Promise<void>((r) => (gate.release = r));
        return all;
      })
      .install();
    render(
      <Services>
        <One id="a" />
        <One id="b" />
        <All />
      </Services>,
    );
    await waitFor(() => expect(be.listening).toBe(true), WAIT);
    await new Promise((r) => setTimeout(r, 50));
    const before = { ...renders };

    be.emit("server-status-changed", { tracking_id: "a", old_status: "Offline", new_status: "Starting", profile_name: "a" });
    await waitFor(() => expect(screen.getByTestId("s-a").textContent).toBe("Starting -"), WAIT);
    // Four more changes while the first re-read is out.
    all = { a: record("a", "Online", 4242), b: record("b", "Offline") };
    const changes: [ServerStatusInfo["status"], ServerStatusInfo["status"]][] = [
      ["Starting", "Online"],
      ["Online", "Stopping"],
      ["Stopping", "Offline"],
      ["Offline", "Online"],
    ];
    for (const [old_status, new_status] of changes) be.emit("server-status-changed", { tracking_id: "a", old_status, new_status, profile_name: "a" });
    await waitFor(() => expect(screen.getByTestId("s-a").textContent).toBe("Online -"), WAIT);
    gate.release();
    await waitFor(() => expect(be.callsOf("get_all_server_statuses")).toHaveLength(2), WAIT);
    gate.release();
    await waitFor(() => expect(screen.getByTestId("s-a").textContent).toBe("Online 4242"), WAIT);
    await new Promise((r) => setTimeout(r, 50));
    expect(be.callsOf("get_all_server_statuses")).toHaveLength(2);
    expect(renders.b).toBe(before.b);
    expect(screen.getByTestId("all").textContent).toBe("1");
  });

  it("keeps a change whose event came while the first read of all statuses was out", async () => {
    const [a, b] = ["a".repeat(32), "b".repeat(32)];
    const answers: ((all: Record<string, ServerStatusInfo>) => void)[] = [];
    const be = new FakeBackend()
      .on("list_profiles", () => [
        build.profile({ uuid: "ua", name: "A", install_path: "/srv/a", tracking_id: a }),
        build.profile({ uuid: "ub", name: "B", install_path: "/srv/b", tracking_id: b }),
      ])
      .on("register_server_statuses", () => null)
      .on("get_all_server_statuses", () => new Promise((r) => answers.push(r)))
      .install();
    render(
      <Services>
        <One id={a} />
        <One id={b} />
      </Services>,
    );
    await waitFor(() => expect(answers).toHaveLength(1), WAIT);
    // The first read's answer was made while both were starting; one came up before it arrived.
    be.emit("server-status-changed", { tracking_id: b, old_status: "Starting", new_status: "Online", profile_name: "B" });
    await waitFor(() => expect(answers).toHaveLength(2), WAIT);
    answers[0]({ [a]: record(a, "Starting", 1), [b]: record(b, "Starting") });
    await waitFor(() => expect(screen.getByTestId(`s-${a}`).textContent).toBe("Starting 1"), WAIT);
    expect(screen.getByTestId(`s-${b}`).textContent).toBe("Online -");
    answers[1]({ [a]: record(a, "Starting", 1), [b]: record(b, "Online", 2) });
    await waitFor(() => expect(screen.getByTestId(`s-${b}`).textContent).toBe("Online 2"), WAIT);
  });

  it("registers the servers again and reads every status when the event stream comes back", async () => {
    const id = "c".repeat(32);
    let all = { [id]: record(id, "Online", 7) };
    const be = new FakeBackend()
      .on("list_profiles", () => [build.profile({ uuid: "uc", name: "C", install_path: "/srv/c", tracking_id: id })])
      .on("register_server_statuses", () => null)
      .on("get_all_server_statuses", () => all)
      .install();
    render(
      <Services>
        <One id={id} />
      </Services>,
    );
    await waitFor(() => expect(screen.getByTestId(`s-${id}`).textContent).toBe("Online 7"), WAIT);
    await waitFor(() => expect(be.listening).toBe(true), WAIT);
    const registered = be.callsOf("register_server_statuses").length;
    // The back end restarted in place: it forgot its registrations, and the server's pid changed.
    all = { [id]: record(id, "Online", 8) };
    be.dropEventStreams();
    await waitFor(() => expect(be.callsOf("register_server_statuses").length).toBe(registered + 1), WAIT);
    expect(be.callsOf("register_server_statuses").at(-1)).toEqual(be.callsOf("register_server_statuses")[0]);
    await waitFor(() => expect(screen.getByTestId(`s-${id}`).textContent).toBe("Online 8"), WAIT);
  });
});

describe("the status service on the fake back end", () => {
  afterEach(cleanupPage);
  const ev: ServerStatusEvent = { tracking_id: "t", old_status: "Offline", new_status: "Starting", profile_name: "A" };

  it("starts one listener for concurrent first subscriptions and fans events out", async () => {
    const be = new FakeBackend().install();
    const listeners = eventHub().listenerCount();
    const svc = new ServerStatusService();
    const perServer = vi.fn();
    const other = vi.fn();
    const global = vi.fn();
    const [offT] = await Promise.all([
      svc.onServerStatusChange("t", perServer),
      svc.onServerStatusChange("u", other),
      svc.onAnyServerStatusChange(global),
    ]);
    expect(eventHub().listenerCount()).toBe(listeners + 1);
    be.emit("server-status-changed", ev);
    expect(perServer).toHaveBeenCalledWith(ev);
    expect(other).not.toHaveBeenCalled();
    expect(global).toHaveBeenCalledWith(ev);
    offT();
    be.emit("server-status-changed", ev);
    expect(perServer).toHaveBeenCalledTimes(1);
    expect(global).toHaveBeenCalledTimes(2);
  });

  it("answers Offline and an empty map when the back end fails", async () => {
    new FakeBackend().install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const svc = new ServerStatusService();
    await expect(svc.getServerStatus("t")).resolves.toBe("Offline");
    await expect(svc.getAllServerStatuses()).resolves.toEqual({});
  });

  it("sends no install path when it is empty", async () => {
    const be = new FakeBackend().on("register_server_status", () => null).install();
    await new ServerStatusService().registerServer("t", "A", "");
    expect(be.callsOf("register_server_status")).toEqual([{ trackingId: "t", profileName: "A", installPath: null }]);
  });
});
