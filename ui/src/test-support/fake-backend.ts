import { cleanup } from "@testing-library/react";
import { toast } from "sonner";
import { vi } from "vitest";
import type { ArgsOf, CommandName, ReplyOf } from "../shell/commands";
import type { EventName, PayloadOf } from "../shell/event-map";
import { resetNativeDialogsForTests } from "../shell/dialog";
import { resetTokenForTests } from "../shell/token";

// A handler answers with the command's reply; one whose reply may be null may also end without a
// value, which the fake sends as null.
export type Handler<N extends CommandName> = (args: ArgsOf<N>) => Answer<ReplyOf<N>> | Promise<Answer<ReplyOf<N>>>;
type Answer<R> = null extends R ? R | void : R;

// The commands that answer nothing, for a table of writes whose handlers all answer null.
export type NullReplyCommand = { [N in CommandName]: ReplyOf<N> extends null ? N : never }[CommandName];

// The window shell's "plugin:" operations (dialogs, window, tray) have no generated map: their
// arguments and answers are the shell's own, so these few stay loosely typed, and only under a
// name of that form.
export type ShellOperation = `plugin:${string}|${string}`;
type ShellHandler = (args: Record<string, unknown>) => unknown;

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
  readonly calls: { command: CommandName | ShellOperation; args: Record<string, unknown> }[] = [];
  private readonly handlers = new Map<string, ShellHandler>();

  // The name alone picks the command (NoInfer), so the handler is checked against that command's
  // arguments and reply, and the literals it answers with keep their types.
  on<N extends CommandName>(command: N, handler: NoInfer<Handler<N>>): this;
  on(operation: ShellOperation, handler: ShellHandler): this;
  on(command: string, handler: ShellHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  // The arguments the page sent, as the command's argument type says they are: a test that reads
  // a renamed one fails the type check.
  callsOf<N extends CommandName>(command: N): ArgsOf<N>[];
  callsOf(operation: ShellOperation): Record<string, unknown>[];
  callsOf(command: string): unknown[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  emit<E extends EventName>(event: E, ...payload: null extends PayloadOf<E> ? [PayloadOf<E>?] : [PayloadOf<E>]): void {
    const data = JSON.stringify({ event, payload: payload[0] ?? null });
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
    // Only the pages' typed call and the shell's operations reach this, so the name is one of them.
    const command = decodeURIComponent(url.replace(/^\/ipc\//, "")) as CommandName | ShellOperation;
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
    resetNativeDialogsForTests();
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
  resetNativeDialogsForTests();
}
