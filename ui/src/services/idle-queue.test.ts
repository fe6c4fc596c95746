import { describe, expect, it, vi } from "vitest";
import { idleQueue } from "./idle-queue";

describe("idleQueue", () => {
  it("runs all work queued before an idle callback in that one callback, without the cancelled", () => {
    const callbacks: (() => void)[] = [];
    const whenIdle = idleQueue((run) => void callbacks.push(run));
    const ran: string[] = [];
    whenIdle(() => ran.push("a"));
    const cancel = whenIdle(() => ran.push("b"));
    whenIdle(() => ran.push("c"));
    cancel();
    expect(callbacks).toHaveLength(1);
    callbacks[0]();
    expect(ran).toEqual(["a", "c"]);

    // Work queued while a callback runs waits for the next one.
    whenIdle(() => whenIdle(() => ran.push("later")));
    expect(callbacks).toHaveLength(2);
    callbacks[1]();
    expect(ran).toEqual(["a", "c"]);
    expect(callbacks).toHaveLength(3);
    callbacks[2]();
    expect(ran).toEqual(["a", "c", "later"]);
  });

  it("runs the rest when one piece of work throws", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let run: () => void = () => undefined;
    const whenIdle = idleQueue((r) => void (run = r));
    const ran: number[] = [];
    whenIdle(() => {
      throw new Error("boom");
    });
    whenIdle(() => ran.push(2));
    run();
    expect(ran).toEqual([2]);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });
});
