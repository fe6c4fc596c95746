// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { BanProvider } from "../../services/BanProvider";
import { GlobalRconConnectivityProvider } from "../../services/GlobalRconConnectivityProvider";
import { PlayerProvider } from "../../services/PlayerProvider";
import { ProfileProvider } from "../../services/ProfileProvider";
import type { StoredPlayer } from "../../services/players";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { PlayersPage } from "./PlayersPage";

const WAIT = { timeout: 10_000 };
const A = "11111111-0000-4000-8000-00000000000a";

function stored(id: number, name: string, over: Partial<StoredPlayer> = {}): StoredPlayer {
  const now = Math.floor(Date.now() / 1000);
  return { id, name, account_name: null, eosid: `eos-${id}`, server_uuid: A, server_name: "Alpha", first_seen: now - 100, last_seen: now - 10, audit_notes: null, ...over };
}

function mount(be: FakeBackend) {
  be.on("list_profiles", () => [build.profile({ uuid: A, name: "Alpha", install_path: "/srv/a", tracking_id: "t".repeat(32) })])
    .on("get_rcon_connectivity_status", () => ({ success: true, is_connected: true, message: "" }))
    .on("get_cached_online_players_command", () => [build.cachedPlayers({ profile_uuid: A, profile_name: "Alpha", players: [build.onlinePlayer({ name: "Ava", eosid: "eos-1" })] })])
    .on("get_active_bans_command", () => [])
    .on("get_player_server_data_command", () => [])
    .on("register_server_status", () => null);
  be.install();
  return render(
    <MemoryRouter>
      <ProfileProvider>
        <GlobalRconConnectivityProvider>
          <PlayerProvider>
            <BanProvider>
              <PlayersPage />
            </BanProvider>
          </PlayerProvider>
        </GlobalRconConnectivityProvider>
      </ProfileProvider>
      <Toaster />
    </MemoryRouter>,
  );
}

const toasts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent ?? "");

describe("players page", () => {
  afterEach(cleanupPage);

  it("counts tracked and online players and pages 16 players by 15", async () => {
    const be = new FakeBackend();
    const players = Array.from({ length: 16 }, (_, i) => stored(i + 1, i === 0 ? "Ava" : `P${i + 1}`));
    be.on("get_all_stored_players_command", () => players);
    mount(be);
    await waitFor(() => expect(screen.getByTestId("players-subtitle").textContent).toBe("16 tracked · 1 online across all servers"), WAIT);
    expect(screen.getByTestId("pager-range").textContent).toBe("Showing 1 to 15 of 16 entries");
    expect(screen.getAllByTestId("player-row")).toHaveLength(15);
    fireEvent.click(screen.getByLabelText("Next page"));
    expect(screen.getAllByTestId("player-row")).toHaveLength(1);
    // A filter change goes back to the first page.
    fireEvent.change(screen.getByLabelText("Status filter"), { target: { value: "online" } });
    await waitFor(() => expect(screen.getByTestId("pager-page").textContent).toBe("Page 1 of 1"));
    expect(screen.getAllByTestId("player-row").map((r) => within(r).getAllByRole("cell")[0].textContent)).toEqual(["Ava"]);
  });

  it("adds a note to the notes stored now, keeping hidden ones and a ban note written meanwhile", async () => {
    const be = new FakeBackend();
    const opened = JSON.stringify([{ timestamp: 1, note: "joined", category: "snapshot" }]);
    let current = opened;
    be.on("get_all_stored_players_command", () => [stored(1, "Bo", { audit_notes: current })]).on("update_player_audit_notes_command", (a) => {
      current = a.auditNotes ?? "";
    });
    mount(be);
    const info = await screen.findByLabelText("Details of Bo", {}, WAIT);
    expect(info.textContent).toBe("");
    fireEvent.click(info);
    fireEvent.click(await screen.findByRole("tab", { name: /Audit Notes/ }));
    expect(screen.getByText("No audit notes yet.")).toBeTruthy();
    // The ban service writes its note while the dialog is open.
    current = JSON.stringify([...JSON.parse(opened), { timestamp: 2, note: "Banned", category: "ban" }]);
    fireEvent.change(screen.getByPlaceholderText("Enter audit note here..."), { target: { value: "  watch him " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Add Note" })));
    await waitFor(() => expect(toasts().some((t) => t.includes("Audit note added successfully"))).toBe(true), WAIT);
    const saved = JSON.parse(be.callsOf("update_player_audit_notes_command")[0].auditNotes ?? "");
    expect(saved.map((n: { note: string }) => n.note)).toEqual(["joined", "Banned", "watch him"]);
    expect(be.callsOf("update_player_audit_notes_command")[0].playerId).toBe(1);
  });

  it("refuses a timed ban without duration and keeps the dialog open when the back end refuses", async () => {
    const be = new FakeBackend();
    be.on("get_all_stored_players_command", () => [stored(2, "Bo")]).on("ban_player", () => {
      throw new Error("Player not found: eos-2");
    });
    mount(be);
    fireEvent.click(await screen.findByLabelText("Ban Bo", {}, WAIT));
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByLabelText("Timed Ban"));
    for (const f of ["Days", "Hours", "Minutes"]) fireEvent.change(within(dialog).getByLabelText(f), { target: { value: "0" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Ban Player" }));
    await waitFor(() => expect(toasts()).toContain("Please specify a ban duration"));
    expect(be.callsOf("ban_player")).toHaveLength(0);
    fireEvent.change(within(dialog).getByLabelText("Minutes"), { target: { value: "1" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Ban Player" })));
    await waitFor(() => expect(toasts().some((t) => t.includes("Failed to ban player: Player not found: eos-2"))).toBe(true), WAIT);
    expect(be.callsOf("ban_player")[0].request).toMatchObject({ ban_duration: 60, is_permanent: false, server_uuids: [] });
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});
