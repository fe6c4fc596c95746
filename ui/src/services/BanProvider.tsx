import type { BannedPlayer, BanPlayerRequestInput, UnbanPlayerRequest } from "../shell/contract";

export type { BannedPlayer };

import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call, errorText } from "../shell";
import { serviceContext } from "./context";
import { notifyUnlessMissing, tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";
import { useMountedRef } from "./use-mounted";

// A ban as the back end takes it.
export type BanRequest = BanPlayerRequestInput;

export type UnbanRequest = UnbanPlayerRequest;

export interface BanValue {
  activeBans: BannedPlayer[];
  loading: boolean;
  loadActiveBans: () => Promise<void>;
  banPlayer: (request: BanRequest) => Promise<void>;
  unbanPlayer: (request: UnbanRequest) => Promise<void>;
  isPlayerBanned: (eosid: string, serverUuid: string) => Promise<boolean>;
  isPlayerBannedSync: (eosid: string, serverUuid: string) => boolean;
  getPlayerBan: (eosid: string, serverUuid: string) => Promise<BannedPlayer | null>;
}

const [BanContext, useBan] = serviceContext<BanValue>("useBan", "BanProvider");
export { useBan };

// Whether a ban's server list covers the server: "all", or a JSON list naming it. An unreadable
// list covers nothing.
export function banCovers(serverUuids: string, serverUuid: string): boolean {
  if (serverUuids === "all") return true;
  try {
    const list: unknown = JSON.parse(serverUuids);
    return Array.isArray(list) && list.includes(serverUuid);
  } catch {
    return false;
  }
}

export function findBan(bans: readonly BannedPlayer[], eosid: string, serverUuid: string): BannedPlayer | undefined {
  return bans.find((b) => b.eosid === eosid && banCovers(b.server_uuids, serverUuid));
}

export function BanProvider({ children }: { children: ReactNode }) {
  const [activeBans, setBans] = useState<BannedPlayer[]>([]);
  const [loading, setLoading] = useState(false);
  const mounted = useMountedRef();

  const loadActiveBans = useCallback(async () => {
    setLoading(true);
    try {
      const rows = await call("get_active_bans_command");
      if (mounted.current) setBans(Array.isArray(rows) ? rows : []);
    } catch (e) {
      notifyUnlessMissing("Failed to load active bans", e);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadActiveBans();
  }, [loadActiveBans]);

  useBackendEvent("ban_command_executed", () => void loadActiveBans());
  useBackendEvent("banned_player_kicked", (p) =>
    toast.info(`Kicked banned player: ${p?.player_name ?? ""}`),
  );
  useBackendEvent("expired_bans_cleaned", (p) => {
    const count = typeof p?.count === "number" ? p.count : 0;
    if (count <= 0) return;
    toast.info(`${count} expired ban(s) cleaned up`);
    void loadActiveBans();
  });

  // A ban or unban: its toast, then the fresh list; a refusal is shown and rethrown.
  const change = useCallback(
    async (run: () => Promise<unknown>, success: string, failure: string) => {
      try {
        await run();
      } catch (e) {
        toast.error(`${failure}${errorText(e)}`);
        throw e;
      }
      toast.success(success);
      await loadActiveBans();
    },
    [loadActiveBans],
  );
  const banPlayer = useCallback(
    (request: BanRequest) => change(() => call("ban_player", { request }), `${request.player_name} has been banned`, "Failed to ban player: "),
    [change],
  );
  const unbanPlayer = useCallback(
    (request: UnbanRequest) => change(() => call("unban_player", { request }), "Player has been unbanned", "Failed to unban player: "),
    [change],
  );

  const isPlayerBanned = useCallback(
    async (eosid: string, serverUuid: string) =>
      (await tryInvoke("check ban", () => call("is_player_banned_command", { eosid, serverUuid }), false)) === true,
    [],
  );

  const getPlayerBan = useCallback(
    async (eosid: string, serverUuid: string) =>
      (await tryInvoke("get player ban", () => call("get_player_ban_command", { eosid, serverUuid }), null)) ??
      null,
    [],
  );

  const value = useMemo<BanValue>(
    () => ({
      activeBans,
      loading,
      loadActiveBans,
      banPlayer,
      unbanPlayer,
      isPlayerBanned,
      isPlayerBannedSync: (eosid, serverUuid) => findBan(activeBans, eosid, serverUuid) !== undefined,
      getPlayerBan,
    }),
    [activeBans, loading, loadActiveBans, banPlayer, unbanPlayer, isPlayerBanned, getPlayerBan],
  );
  return <BanContext.Provider value={value}>{children}</BanContext.Provider>;
}
