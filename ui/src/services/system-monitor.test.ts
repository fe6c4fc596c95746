import { describe, expect, it } from "vitest";
import { CONNECTION_TIMEOUT_MS, isSignificant, normaliseSample, SampleGate, type Clock, type MonitorView } from "./system-monitor-core";

class FakeClock implements Clock {
  t = 1000;
  timers: Array<{ at: number; fn: () => void; id: number }> = [];
  private next = 1;
  now() {
    return this.t;
  }
  setTimeout(fn: () => void, ms: number) {
    const id = this.next++;
    this.timers.push({ at: this.t + ms, fn, id });
    return id;
  }
  clearTimeout(h: unknown) {
    this.timers = this.timers.filter((x) => x.id !== h);
  }
  advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      this.timers.sort((a, b) => a.at - b.at);
      const due = this.timers[0];
      if (!due || due.at > end) break;
      this.timers.shift();
      this.t = due.at;
      due.fn();
    }
    this.t = end;
  }
}

const sample = (cpu: number, ts: number) => ({ cpuUsage: cpu, memoryUsed: 100, memoryTotal: 200, networkUp: 1, networkDown: 1, timestamp: ts });

describe("system samples", () => {
  it.each([
    ["a 4 % change with the same time", sample(100, 1), sample(104, 1), false],
    ["a 6 % change", sample(100, 1), sample(106, 1), true],
    ["any change from 0", { ...sample(0, 1) }, sample(1, 1), true],
    ["a new timestamp", sample(100, 1), sample(100, 2), true],
  ])("%s significant: %s", (_n, prev, next, expected) => {
    expect(isSignificant(normaliseSample(prev, 0), normaliseSample(next, 0))).toBe(expected);
  });

  it("reads missing numbers as 0 and a missing time as now", () => {
    expect(normaliseSample({ cpuUsage: "x" }, 55)).toEqual({ cpuUsage: 0, memoryUsed: 0, memoryTotal: 0, networkUp: 0, networkDown: 0, timestamp: 55 });
  });

  function gate(hidden = () => false) {
    const clock = new FakeClock();
    const views: MonitorView[] = [];
    const g = new SampleGate((v) => views.push(v), clock, hidden);
    return { clock, views, g };
  }

  it("ignores samples while the page is hidden", () => {
    let hidden = true;
    const { views, g } = gate(() => hidden);
    g.offer(sample(10, 1));
    expect(views).toHaveLength(0);
    hidden = false;
    g.offer(sample(10, 2));
    expect(views).toHaveLength(1);
  });

  it("publishes at most every 200 ms, the latest held sample last", () => {
    const { clock, views, g } = gate();
    g.offer(sample(10, 1));
    clock.advance(50);
    g.offer(sample(20, 2));
    g.offer(sample(30, 3));
    expect(views.map((v) => v.systemStats.cpuUsage)).toEqual([10]);
    clock.advance(150);
    expect(views.map((v) => v.systemStats.cpuUsage)).toEqual([10, 30]);
  });

  it("reports a stalled stream after 10 s without a sample", () => {
    const { clock, views, g } = gate();
    g.offer(sample(10, 1));
    clock.advance(CONNECTION_TIMEOUT_MS - 1);
    expect(views.at(-1)!.isConnected).toBe(true);
    clock.advance(1);
    expect(views.at(-1)).toMatchObject({ isConnected: false, error: "Connection timeout - no updates received" });
  });
});
