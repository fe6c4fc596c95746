import { cleanup } from "@testing-library/react";
import { toast } from "sonner";
import { vi } from "vitest";
import { resetTokenForTests } from "../shell/token";

type Handler = (args: Record<string, unknown>) => unknown;

// A socket of the event stream that the test writes into.
class FakeSocket {
  static open: FakeSocket[] = [];
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.open.push(this);
    queueMicrotask(() => this.onopen?.({}));
  }
  close() {
    FakeSocket.open = FakeSocket.open.filter((s) => s !== this);
  }
}

// The back end as the pages see it: commands answered by handlers the test gives (a handler that
// throws fails the command with that text; a command without one is "not found"), and events the
// test pushes to every open event stream.
export class FakeBackend {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  private readonly handlers = new Map<string, Handler>();

  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  emit(event: string, payload: unknown = null): void {
    const data = JSON.stringify({ event, payload });
    for (const s of [...FakeSocket.open]) s.onmessage?.({ data });
  }

  // Ends every open event stream as a back end that went away does; the page reconnects by itself.
  dropEventStreams(): void {
    for (const s of [...FakeSocket.open]) {
      s.close();
      s.onclose?.({});
    }
  }

  get listening(): boolean {
    return FakeSocket.open.length > 0;
  }

  readonly fetch = async (url: string, init: RequestInit): Promise<Response> => {
    const command = decodeURIComponent(url.replace(/^\/ipc\//, ""));
    const args = init.body ? JSON.parse(String(init.body)) : {};
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) return new Response(JSON.stringify(`Command ${command} not found`), { status: 404 });
    try {
      const result = await handler(args);
      return new Response(JSON.stringify(result ?? null));
    } catch (e) {
      return new Response(JSON.stringify(e instanceof Error ? e.message : String(e)), { status: 400 });
    }
  };

  // Puts this back end in place of the page's fetch and WebSocket for the current test.
  install(): this {
    resetTokenForTests();
    window.history.replaceState(null, "", "/?token=t0k");
    vi.stubGlobal("fetch", vi.fn(this.fetch));
    vi.stubGlobal("WebSocket", FakeSocket);
    return this;
  }
}

// Ends a test of a page component: unmounts it, drops its toasts (the notifier keeps them across
// mounts), puts the real fetch and WebSocket back, and empties the storage, address and token the
// page kept, since the next test file may run in the same window.
export function cleanupPage(): void {
  cleanup();
  toast.dismiss();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  resetTokenForTests();
}
