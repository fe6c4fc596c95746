import type { ServerStatusEvent, ServerStatusInfo, ServerStatusRegistrationInput } from "../shell/contract";

export type { ServerStatusEvent, ServerStatusInfo };

import { call as callCommand, listen, type ArgsOf } from "../shell";

export type ServerStatusName =
  | "Offline"
  | "Starting"
  | "Online"
  | "Stopping"
  | "Updating"
  | "CheckingUpdates"
  | "Verifying"
  | (string & {});

type Callback = (event: ServerStatusEvent) => void;

export type Call = typeof callCommand;
export type Listen = typeof listen;

// One object for the whole page: the status commands of the back end and one shared listener on
// "server-status-changed" that fans out to per-server and global callbacks.
export class ServerStatusService {
  private byId = new Map<string, Set<Callback>>();
  private global = new Set<Callback>();
  private listenerStart: Promise<void> | null = null;

  constructor(
    private readonly call: Call = callCommand,
    private readonly subscribe: Listen = listen,
  ) {}

  async registerServer(trackingId: string, profileName: string, installPath?: string | null): Promise<void> {
    await this.call("register_server_status", {
      trackingId,
      profileName,
      installPath: installPath ? installPath : null,
    });
  }
  // Registers many servers in one call; a malformed tracking id refuses the whole batch.
  async registerServers(servers: ServerStatusRegistrationInput[]): Promise<void> {
    if (servers.length === 0) return;
    await this.call("register_server_statuses", {
      servers: servers.map((s) => ({ trackingId: s.trackingId, profileName: s.profileName, installPath: s.installPath ? s.installPath : null })),
    });
  }
  async unregisterServer(trackingId: string): Promise<void> {
    await this.call("unregister_server_status", { trackingId });
  }
  async getServerStatus(trackingId: string): Promise<ServerStatusName> {
    try {
      return await this.call("get_server_status_v2", { trackingId });
    } catch (e) {
      console.error("Failed to get server status:", e);
      return "Offline";
    }
  }
  async getAllServerStatuses(): Promise<Record<string, ServerStatusInfo>> {
    try {
      return (await this.call("get_all_server_statuses")) ?? {};
    } catch (e) {
      console.error("Failed to get all server statuses:", e);
      return {};
    }
  }
  refreshServerStatus(trackingId: string): Promise<ServerStatusName> {
    return this.call("refresh_server_status", { trackingId });
  }
  async refreshAllServerStatuses(): Promise<void> {
    await this.call("refresh_all_server_statuses");
  }
  async updateServerStatus(trackingId: string, status: ArgsOf<"update_server_status">["status"]): Promise<void> {
    await this.call("update_server_status", { trackingId, status });
  }

  async onServerStatusChange(trackingId: string, callback: Callback): Promise<() => void> {
    await this.ensureListener();
    let set = this.byId.get(trackingId);
    if (!set) {
      set = new Set();
      this.byId.set(trackingId, set);
    }
    const entry: Callback = (e) => callback(e);
    set.add(entry);
    return () => {
      const s = this.byId.get(trackingId);
      s?.delete(entry);
      if (s && s.size === 0) this.byId.delete(trackingId);
    };
  }

  async onAnyServerStatusChange(callback: Callback): Promise<() => void> {
    await this.ensureListener();
    const entry: Callback = (e) => callback(e);
    this.global.add(entry);
    return () => {
      this.global.delete(entry);
    };
  }

  private ensureListener(): Promise<void> {
    // Concurrent first subscriptions share one start.
    if (!this.listenerStart) {
      this.listenerStart = this.subscribe("server-status-changed", (e) => this.dispatch(e.payload))
        .then(() => undefined)
        .catch((err) => {
          this.listenerStart = null;
          console.error("Failed to listen to server status changes:", err);
          throw err;
        });
    }
    return this.listenerStart;
  }

  private dispatch(event: ServerStatusEvent) {
    if (!event || typeof event.tracking_id !== "string") return;
    for (const cb of [...(this.byId.get(event.tracking_id) ?? [])]) cb(event);
    for (const cb of [...this.global]) cb(event);
  }
}

export const serverStatusService = new ServerStatusService();
