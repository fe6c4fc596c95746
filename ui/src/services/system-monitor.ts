import { useEffect, useSyncExternalStore } from "react";
import { call as callCommand, errorText, listen, type UnlistenFn } from "../shell";
import type { CpuInfo, MemoryInfo, NetworkInfo } from "../shell/contract";
import { SampleGate, type MonitorView } from "./system-monitor-core";

export interface SystemMonitorState extends MonitorView {
  cpuInfo: CpuInfo | null;
  memoryInfo: MemoryInfo | null;
  networkInfo: NetworkInfo | null;
}

type Call = typeof callCommand;
type Subscribe = typeof listen;

// One state shared by every subscriber: the first starts the back-end monitor and the event
// listener, the last stops them.
export class SystemMonitorStore {
  private subscribers = 0;
  private listeners = new Set<() => void>();
  private unlisten: UnlistenFn | null = null;
  private gate: SampleGate;
  state: SystemMonitorState = {
    systemStats: { cpuUsage: 0, memoryUsed: 0, memoryTotal: 0, networkUp: 0, networkDown: 0, timestamp: 0 },
    isConnected: false,
    error: null,
    cpuInfo: null,
    memoryInfo: null,
    networkInfo: null,
  };

  constructor(
    private readonly call: Call = callCommand,
    private readonly subscribe: Subscribe = listen,
    private readonly whenIdle: (fn: () => void) => unknown = defaultWhenIdle,
  ) {
    this.gate = new SampleGate((view) => this.set(view));
  }

  onChange = (fn: () => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  snapshot = () => this.state;

  acquire(): () => void {
    this.subscribers += 1;
    if (this.subscribers === 1) this.whenIdle(() => void this.start());
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.subscribers -= 1;
      if (this.subscribers === 0) void this.stop();
    };
  }

  private set(patch: Partial<SystemMonitorState>) {
    this.state = { ...this.state, ...patch };
    for (const fn of [...this.listeners]) fn();
  }

  private async start() {
    if (this.subscribers === 0) return;
    try {
      const off = await this.subscribe("system-stats", (e) => this.gate.offer(e.payload));
      if (this.subscribers === 0) {
        off();
        return;
      }
      this.unlisten = off;
      await this.call("start_system_monitoring");
    } catch (e) {
      this.set({ error: `Failed to start monitoring: ${errorText(e)}` });
    }
    const failed = (command: string) => (e: unknown) => console.error(`Failed to read ${command}:`, e);
    if (this.state.cpuInfo === null) this.call("get_cpu_info").then((cpuInfo) => this.set({ cpuInfo }), failed("get_cpu_info"));
    if (this.state.memoryInfo === null) this.call("get_memory_info").then((memoryInfo) => this.set({ memoryInfo }), failed("get_memory_info"));
    if (this.state.networkInfo === null) this.call("get_network_info").then((networkInfo) => this.set({ networkInfo }), failed("get_network_info"));
  }

  private async stop() {
    this.unlisten?.();
    this.unlisten = null;
    this.gate.reset();
    this.set({ ...this.gate.view });
    try {
      await this.call("stop_system_monitoring");
    } catch (e) {
      console.error("Failed to stop system monitoring:", e);
    }
  }
}

function defaultWhenIdle(fn: () => void): unknown {
  const w = window as Window & { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number };
  if (typeof w.requestIdleCallback === "function") return w.requestIdleCallback(fn, { timeout: 1000 });
  return setTimeout(fn, 300);
}

let store: SystemMonitorStore | null = null;
function systemStore(): SystemMonitorStore {
  if (!store) store = new SystemMonitorStore();
  return store;
}

export function useSystemMonitor(): SystemMonitorState {
  const s = systemStore();
  useEffect(() => s.acquire(), [s]);
  return useSyncExternalStore(s.onChange, s.snapshot);
}

// The per-server resource sampler runs while anyone subscribes.
class ServerResourceMonitor {
  private subscribers = 0;
  acquire(): () => void {
    this.subscribers += 1;
    if (this.subscribers === 1) {
      callCommand("start_server_resource_monitoring")
        .then(() => callCommand("ensure_running_servers_monitored"))
        .catch((e) => console.error("Failed to start server resource monitoring:", e));
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.subscribers -= 1;
      if (this.subscribers === 0)
        callCommand("stop_server_resource_monitoring").catch((e) => console.error("Failed to stop server resource monitoring:", e));
    };
  }
}
const resourceMonitor = new ServerResourceMonitor();

export function useServerResourceMonitor() {
  useEffect(() => resourceMonitor.acquire(), []);
  return {
    refreshServerMonitoring: (trackingId: string, profileName: string) =>
      callCommand("refresh_server_resource_monitoring", { trackingId, profileName }),
  };
}
