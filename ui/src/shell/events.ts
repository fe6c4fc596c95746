import type { EventName, Events } from "./event-map";
import { invoke } from "./invoke";
import { readTokenOnce } from "./token";

export interface BackendEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (event: BackendEvent<T>) => void;
export type UnlistenFn = () => void;

// Minimal surface of a WebSocket, so tests can hand in their own.
export interface SocketLike {
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  close(): void;
}
export type SocketFactory = (url: string) => SocketLike;

export interface EventHubOptions {
  url: () => string;
  createSocket: SocketFactory;
  // Delay before reconnect attempt n (1-based).
  retryDelayMs?: (attempt: number) => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export function backoffDelay(attempt: number): number {
  return Math.min(5000, 250 * 2 ** Math.max(0, attempt - 1));
}

// One connection to the back end's event stream shared by every listener of the page. The
// connection opens with the first listener, closes with the last, and reconnects on loss.
export class EventHub {
  private handlers = new Map<string, Set<EventHandler>>();
  private socket: SocketLike | null = null;
  private reconnectTimer: unknown = null;
  private attempts = 0;
  private readonly opts: Required<EventHubOptions>;
  private connectedListeners = new Set<(connected: boolean) => void>();
  connected = false;

  constructor(opts: EventHubOptions) {
    this.opts = {
      retryDelayMs: backoffDelay,
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      ...opts,
    };
  }

  listen<T = unknown>(event: string, handler: EventHandler<T>): UnlistenFn {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // Wrap so the same function can be registered twice and removed once per registration.
    const entry: EventHandler = (e) => handler(e as BackendEvent<T>);
    set.add(entry);
    this.ensureSocket();
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      const current = this.handlers.get(event);
      current?.delete(entry);
      if (current && current.size === 0) this.handlers.delete(event);
      if (this.handlers.size === 0 && this.connectedListeners.size === 0) this.shutdown();
    };
  }

  onConnectionChange(fn: (connected: boolean) => void): UnlistenFn {
    this.connectedListeners.add(fn);
    this.ensureSocket();
    return () => {
      this.connectedListeners.delete(fn);
      if (this.handlers.size === 0 && this.connectedListeners.size === 0) this.shutdown();
    };
  }

  listenerCount(): number {
    let n = 0;
    for (const s of this.handlers.values()) n += s.size;
    return n;
  }

  private setConnected(value: boolean) {
    if (this.connected === value) return;
    this.connected = value;
    for (const fn of [...this.connectedListeners]) fn(value);
  }

  private ensureSocket() {
    if (this.socket || this.reconnectTimer !== null) return;
    this.open();
  }

  private open() {
    let socket: SocketLike;
    try {
      socket = this.opts.createSocket(this.opts.url());
    } catch (e) {
      console.error("Failed to open the event stream:", e);
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      this.attempts = 0;
      this.setConnected(true);
    };
    socket.onmessage = (msg) => this.dispatch(msg.data);
    socket.onerror = () => {
      // The close that follows an error does the reconnecting.
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.setConnected(false);
      if (this.handlers.size > 0 || this.connectedListeners.size > 0) this.scheduleReconnect();
    };
  }

  private scheduleReconnect() {
    if (this.reconnectTimer !== null) return;
    this.attempts += 1;
    this.reconnectTimer = this.opts.setTimer(() => {
      this.reconnectTimer = null;
      if (this.handlers.size > 0 || this.connectedListeners.size > 0) this.open();
    }, this.opts.retryDelayMs(this.attempts));
  }

  private shutdown() {
    if (this.reconnectTimer !== null) {
      this.opts.clearTimer(this.reconnectTimer);
      this.reconnectTimer = null;
    }
    const s = this.socket;
    this.socket = null;
    this.attempts = 0;
    if (s) {
      s.onclose = null;
      s.close();
    }
    this.setConnected(false);
  }

  private dispatch(data: unknown) {
    if (typeof data !== "string") return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(data);
    } catch {
      console.error("Ignored an event that is not JSON:", data);
      return;
    }
    if (!parsed || typeof parsed !== "object") return;
    const { event, payload } = parsed as { event?: unknown; payload?: unknown };
    if (typeof event !== "string") return;
    const set = this.handlers.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event, payload });
      } catch (e) {
        console.error(`Listener of "${event}" failed:`, e);
      }
    }
  }
}

function defaultUrl(): string {
  const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${window.location.host}/events?token=${encodeURIComponent(readTokenOnce())}`;
}

let hub: EventHub | null = null;
export function eventHub(): EventHub {
  if (!hub) hub = new EventHub({ url: defaultUrl, createSocket: (u) => new WebSocket(u) as unknown as SocketLike });
  return hub;
}

// Subscribes to a back-end event of the event map (generated from the back end's event list, so
// the payload is typed); resolves with the function that removes the subscription.
export async function listen<E extends EventName>(event: E, handler: EventHandler<Events[E]>): Promise<UnlistenFn> {
  return eventHub().listen(event, handler);
}

// Sends an event from the page through the window shell to every page's event stream.
export async function emitEvent(event: string, payload: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}
