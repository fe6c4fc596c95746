// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useEffect } from "react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { PlayerProvider, usePlayer } from "../../services/PlayerProvider";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { PlayerProfileBackupsTab } from "./PlayerProfileBackupsTab";

const WAIT = { timeout: 10_000 };

function Active() {
  const { activateStoredPlayers } = usePlayer();
  useEffect(() => activateStoredPlayers(), [activateStoredPlayers]);
  return <PlayerProfileBackupsTab />;
}

const backup = { id: 7, profile_uuid: "a", player_eosid: "eos-bo", player_name: "Bo", backup_type: "connect", arkprofile_filename: "eos-bo.arkprofile", backup_path: "/b/7.zip", backup_size_bytes: 1536, map_name: null, created_at: 1_700_000_000, restored_at: null, notes: null };

describe("profile backups tab", () => {
  afterEach(cleanupPage);

  it("lists a player once, restores with the checks of each target, and hides a failed check", async () => {
    const be = new FakeBackend()
      .on("get_cached_online_players_command", () => [build.cachedPlayers({ profile_uuid: "b", profile_name: "Beta", players: [build.onlinePlayer({ name: "Bo", eosid: "eos-bo" })] })])
      .on("get_all_stored_players_command", () => [
        { id: 1, name: "Bo", account_name: null, eosid: "eos-bo", server_uuid: "a", server_name: "Alpha", first_seen: 1, last_seen: 5, audit_notes: null },
        { id: 2, name: "Bo", account_name: null, eosid: "eos-bo", server_uuid: "b", server_name: "Beta", first_seen: 1, last_seen: 9, audit_notes: null },
      ])
      .on("list_profiles", () => [
        build.profile({ uuid: "a", name: "Alpha", install_path: "/srv/a", tracking_id: "x" }),
        build.profile({ uuid: "b", name: "Beta", install_path: "/srv/b", tracking_id: "y" }),
      ])
      .on("get_global_player_backup_storage_usage", () => [])
      .on("list_player_profile_backups", () => [backup])
      .on("check_player_profile_exists", (a) => {
        if (a.installPath === "/srv/b") throw new Error("Failed to read profile folder: denied");
        return true;
      });
    be.install();
    render(
      <PlayerProvider>
        <Active />
        <Toaster />
      </PlayerProvider>,
    );
    await screen.findByText("No backup storage data available", {}, WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Select Player" }));
    await waitFor(() => expect(screen.getAllByTestId("picker-item")).toHaveLength(1), WAIT);
    fireEvent.click(screen.getByTestId("picker-item"));
    const row = await screen.findByTestId("backup-row", {}, WAIT);
    expect(be.callsOf("list_player_profile_backups")).toEqual([{ profileUuid: "b", playerEosid: "eos-bo" }]);
    expect(row.textContent).toContain("Player Joined");
    expect(row.textContent).toContain("Unknown");
    expect(row.textContent).toContain("1.5 KB");

    fireEvent.click(within(row).getByRole("button", { name: "Restore" }));
    const dialog = await screen.findByRole("dialog");
    await within(dialog).findByText("Profile File Exists", {}, WAIT);
    expect(within(dialog).getByTestId("restore-destination").textContent).toBe("Destination: Alpha → SavedArks/CurrentMap/eos-bo.arkprofile");
    expect(within(dialog).queryByText("Cross-Server Restore Warning")).toBeNull();
    await act(async () => fireEvent.change(within(dialog).getByLabelText("Restore to Server:"), { target: { value: "b" } }));
    await waitFor(() => expect(be.callsOf("check_player_profile_exists").map((c) => c.installPath)).toEqual(["/srv/a", "/srv/b"]));
    expect(within(dialog).queryByText("Profile File Exists")).toBeNull();
    expect(within(dialog).getByText("Cross-Server Restore Warning")).toBeTruthy();
    expect(within(dialog).getByText("Player Online Warning")).toBeTruthy();
  });
});
