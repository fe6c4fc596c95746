// @vitest-environment jsdom
import { render, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { banCovers, BanProvider, useBan, type BanValue, type BannedPlayer } from "./BanProvider";

const WAIT = { timeout: 10_000 };

const ban = (eosid: string, server_uuids: string): BannedPlayer => ({
  id: 1,
  player_name: eosid,
  eosid,
  ban_reason: null,
  banned_at: 1,
  banned_until: null,
  is_permanent: true,
  banned_by: "admin",
  server_uuids,
  is_active: true,
});

describe("ban coverage", () => {
  it.each([
    ["all", "s1", true],
    ['["s1","s2"]', "s2", true],
    ['["s1"]', "s2", false],
    ["[]", "s1", false],
    ["not json", "s1", false],
    ['{"s1":true}', "s1", false],
  ])("%s covers %s: %s", (list, server, covered) => expect(banCovers(list, server)).toBe(covered));
});

describe("ban service", () => {
  let api: BanValue | undefined;
  function Probe() {
    api = useBan();
    return null;
  }
  const toasts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent ?? "");
  const mount = () =>
    render(
      <BanProvider>
        <Probe />
        <Toaster />
      </BanProvider>,
    );

  beforeEach(() => {
    api = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("reloads on its events, says nothing when no expired ban was cleaned, and answers from the loaded list", async () => {
    let bans = [ban("e1", "all"), ban("e2", '["s1"]')];
    const be = new FakeBackend().on("get_active_bans_command", () => bans).install();
    mount();
    await waitFor(() => expect(api?.activeBans).toHaveLength(2), WAIT);
    await waitFor(() => expect(be.listening).toBe(true), WAIT);
    expect(api!.isPlayerBannedSync("e1", "any")).toBe(true);
    expect(api!.isPlayerBannedSync("e2", "s1")).toBe(true);
    expect(api!.isPlayerBannedSync("e2", "s2")).toBe(false);

    be.emit("expired_bans_cleaned", { count: 0 });
    be.emit("banned_player_kicked", { ban_reason: null, eosid: "e1", player_name: "Grief", server_uuid: "s1" });
    await waitFor(() => expect(toasts().some((t) => t.includes("Kicked banned player: Grief"))).toBe(true), WAIT);
    expect(be.callsOf("get_active_bans_command")).toHaveLength(1);
    expect(toasts().some((t) => t.includes("expired ban(s) cleaned up"))).toBe(false);

    bans = [ban("e2", '["s1"]')];
    be.emit("expired_bans_cleaned", { count: 1 });
    await waitFor(() => expect(api!.activeBans).toHaveLength(1), WAIT);
    expect(toasts().some((t) => t.includes("1 expired ban(s) cleaned up"))).toBe(true);

    bans = [];
    be.emit("ban_command_executed", { server_uuid: "s1", command: "UnbanPlayer e2", eosid: "e2", success: true });
    await waitFor(() => expect(api!.activeBans).toHaveLength(0), WAIT);
  });

  it("says who was banned and reloads; a refused ban or unban is shown and rethrown", async () => {
    let refuse = false;
    const be = new FakeBackend()
      .on("get_active_bans_command", () => [])
      .on("ban_player", () => {
        if (refuse) throw new Error("Failed to queue ban: database is locked");
        return "Player banned";
      })
      .on("unban_player", () => {
        throw new Error("Failed to unban player: no active ban");
      })
      .on("is_player_banned_command", () => {
        throw new Error("locked");
      })
      .install();
    mount();
    await waitFor(() => expect(api).toBeDefined(), WAIT);
    const request = { player_name: "Grief", eosid: "e1", is_permanent: true, server_uuids: ["s1"] };
    await api!.banPlayer(request);
    expect(be.callsOf("ban_player")).toEqual([{ request }]);
    await waitFor(() => expect(toasts().some((t) => t.includes("Grief has been banned"))).toBe(true), WAIT);
    await waitFor(() => expect(be.callsOf("get_active_bans_command")).toHaveLength(2), WAIT);

    refuse = true;
    await expect(api!.banPlayer(request)).rejects.toBe("Failed to queue ban: database is locked");
    await expect(api!.unbanPlayer({ eosid: "e1", server_uuids: '["s1"]' })).rejects.toBe("Failed to unban player: no active ban");
    await waitFor(() => expect(toasts().some((t) => t.includes("Failed to ban player: Failed to queue ban: database is locked"))).toBe(true), WAIT);
    expect(toasts().some((t) => t.includes("Failed to unban player: Failed to unban player: no active ban"))).toBe(true);
    await expect(api!.isPlayerBanned("e1", "s1")).resolves.toBe(false);
    await expect(api!.getPlayerBan("e1", "s1")).resolves.toBeNull();
  });

  it("shows a failed load, but not a back end without the ban commands", async () => {
    new FakeBackend().install();
    mount();
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith("Failed to load active bans: Command get_active_bans_command not found"), WAIT);
    expect(toasts()).toEqual([]);
    cleanupPage();

    new FakeBackend()
      .on("get_active_bans_command", () => {
        throw new Error("Database lock error: poisoned");
      })
      .install();
    mount();
    await waitFor(() => expect(toasts().some((t) => t.includes("Failed to load active bans") && t.includes("Database lock error: poisoned"))).toBe(true), WAIT);
  });
});
