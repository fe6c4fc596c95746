import type { SystemStats } from "../shell/contract";

export type { SystemStats };

export const EMPTY_STATS: SystemStats = {
  cpuUsage: 0,
  memoryUsed: 0,
  memoryTotal: 0,
  networkUp: 0,
  networkDown: 0,
  timestamp: 0,
};

export const PUBLISH_INTERVAL_MS = 200;
export const CONNECTION_TIMEOUT_MS = 10_000;

function num(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

export function normaliseSample(raw: Partial<Record<keyof SystemStats, unknown>> | null | undefined, nowMs: number): SystemStats {
  const r = raw ?? {};
  const ts = typeof r.timestamp === "number" && Number.isFinite(r.timestamp) ? r.timestamp : nowMs;
  return {
    cpuUsage: num(r.cpuUsage),
    memoryUsed: num(r.memoryUsed),
    memoryTotal: num(r.memoryTotal),
    networkUp: num(r.networkUp),
    networkDown: num(r.networkDown),
    timestamp: ts,
  };
}

function changed(prev: number, next: number): boolean {
  if (prev === 0) return next !== 0;
  return Math.abs(next - prev) > 0.05 * Math.max(Math.abs(prev), Math.abs(next));
}

// A sample that moves none of the figures by more than 5 % and carries the same timestamp adds
// nothing and is dropped.
export function isSignificant(prev: SystemStats, next: SystemStats): boolean {
  return (
    changed(prev.cpuUsage, next.cpuUsage) ||
    changed(prev.memoryUsed, next.memoryUsed) ||
    changed(prev.networkUp, next.networkUp) ||
    changed(prev.networkDown, next.networkDown) ||
    next.timestamp !== prev.timestamp
  );
}

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface MonitorView {
  systemStats: SystemStats;
  isConnected: boolean;
  error: string | null;
}

// The sample gate of the system monitor: filters hidden-page and insignificant samples, publishes
// at most once per interval (holding the latest sample in between), and reports a stalled stream.
export class SampleGate {
  private last: SystemStats = EMPTY_STATS;
  private lastPublishAt = -Infinity;
  private held: SystemStats | null = null;
  private heldTimer: unknown = null;
  private watchdog: unknown = null;
  view: MonitorView = { systemStats: EMPTY_STATS, isConnected: false, error: null };

  constructor(
    private readonly publish: (view: MonitorView) => void,
    private readonly clock: Clock = realClock,
    private readonly isHidden: () => boolean = () => typeof document !== "undefined" && document.hidden,
  ) {}

  offer(raw: Partial<Record<keyof SystemStats, unknown>> | null | undefined): void {
    if (this.isHidden()) return;
    const sample = normaliseSample(raw, this.clock.now());
    const reference = this.held ?? this.last;
    if (!isSignificant(reference, sample)) return;
    const wait = this.lastPublishAt + PUBLISH_INTERVAL_MS - this.clock.now();
    if (wait <= 0) {
      this.emit(sample);
      return;
    }
    this.held = sample;
    if (this.heldTimer === null) {
      this.heldTimer = this.clock.setTimeout(() => {
        this.heldTimer = null;
        const h = this.held;
        this.held = null;
        if (h) this.emit(h);
      }, wait);
    }
  }

  reset(): void {
    if (this.heldTimer !== null) this.clock.clearTimeout(this.heldTimer);
    if (this.watchdog !== null) this.clock.clearTimeout(this.watchdog);
    this.heldTimer = null;
    this.watchdog = null;
    this.held = null;
    this.last = EMPTY_STATS;
    this.lastPublishAt = -Infinity;
    this.view = { systemStats: EMPTY_STATS, isConnected: false, error: null };
  }

  setError(error: string): void {
    this.view = { ...this.view, error };
    this.publish(this.view);
  }

  private emit(sample: SystemStats) {
    this.last = sample;
    this.lastPublishAt = this.clock.now();
    this.view = { systemStats: sample, isConnected: true, error: null };
    this.publish(this.view);
    this.armWatchdog();
  }

  private armWatchdog() {
    if (this.watchdog !== null) this.clock.clearTimeout(this.watchdog);
    this.watchdog = this.clock.setTimeout(() => {
      this.watchdog = null;
      if (!this.view.isConnected) return;
      this.view = { ...this.view, isConnected: false, error: "Connection timeout - no updates received" };
      this.publish(this.view);
    }, CONNECTION_TIMEOUT_MS);
  }
}
