import { afterAll, beforeAll, vi } from "vitest";

// The test files of a worker share one window and one module registry, so a file that leaves a
// rendered tree, fake timers, a stubbed global, stored values or a changed address behind would
// change what the next file sees. Each file is checked as it ends, and fails naming what it left.
const pageGlobals = ["fetch", "WebSocket", "ResizeObserver"] as const;
let before: Record<string, unknown> = {};

function state(): Record<string, unknown> {
  const s: Record<string, unknown> = { fakeTimers: vi.isFakeTimers() };
  for (const name of pageGlobals) s[name] = (globalThis as Record<string, unknown>)[name];
  if (typeof document === "undefined") return s;
  s.body = document.body.innerHTML;
  s.head = document.head.innerHTML;
  s.address = window.location.pathname + window.location.search + window.location.hash;
  s.localStorage = Object.keys(window.localStorage).join(",");
  s.sessionStorage = Object.keys(window.sessionStorage).join(",");
  return s;
}

beforeAll(() => {
  before = state();
});

afterAll(() => {
  const after = state();
  const left = Object.keys(after).filter((k) => after[k] !== before[k]);
  if (left.length) throw new Error(`The file leaves behind what the next file would see: ${left.map((k) => `${k} (${String(after[k]).slice(0, 80)})`).join(", ")}`);
});
