import { describe, expect, it, vi } from "vitest";
import { BatchReader, GATHER_MS, PRIMED_KEEP_MS, recordReader } from "./batch-reader";
import { schedulesByProfile } from "./batch-reads";
import { build } from "../test-support/records";

// A schedule the test starts by hand, so that each batch's bounds are the test's own.
function manualSchedule() {
  const pending: (() => void)[] = [];
  return {
    schedule: (flush: () => void) => void pending.push(flush),
    run: () => pending.splice(0).forEach((f) => f()),
    get waiting() {
      return pending.length;
    },
  };
}

describe("BatchReader", () => {
  it("sends the keys of one turn as one batch, each once, and answers every caller", async () => {
    const asked: string[][] = [];
    const turn = manualSchedule();
    const reader = new BatchReader<string, string | null>(
      async (keys) => {
        asked.push(keys);
        return new Map(keys.filter((k) => k !== "gone").map((k) => [k, `v-${k}`]));
      },
      null,
      turn.schedule,
    );
    const answers = Promise.all(["a", "b", "a", "gone"].map((k) => reader.read(k)));
    expect(turn.waiting).toBe(1);
    turn.run();
    expect(await answers).toEqual(["v-a", "v-b", "v-a", null]);
    expect(asked).toEqual([["a", "b", "gone"]]);

    // A key asked again after its batch went out is read afresh in a batch of its own.
    const again = reader.read("a");
    turn.run();
    expect(await again).toBe("v-a");
    expect(asked).toEqual([["a", "b", "gone"], ["a"]]);
  });

  it("asks for a key while its batch is on its way in the next batch, not from the earlier answer", async () => {
    const turn = manualSchedule();
    let value = "old";
    let answer: (() => void) | undefined;
    const reader = new BatchReader<string, string>(
      (keys) =>
        new Promise((resolve) => {
          const now = value;
          answer = () => resolve(new Map(keys.map((k) => [k, now])));
        }),
      "",
      turn.schedule,
    );
    const first = reader.read("k");
    turn.run();
    value = "new";
    const second = reader.read("k");
    expect(turn.waiting).toBe(1);
    answer!();
    expect(await first).toBe("old");
    turn.run();
    answer!();
    expect(await second).toBe("new");
  });

  it("fails every caller of a failed batch and recovers for the next", async () => {
    const turn = manualSchedule();
    let fail = true;
    const reader = new BatchReader<string, number>(
      async (keys) => {
        if (fail) throw new Error("Command not found");
        return new Map(keys.map((k) => [k, k.length]));
      },
      0,
      turn.schedule,
    );
    const a = reader.read("a");
    const bb = reader.read("bb");
    turn.run();
    await expect(a).rejects.toThrow("Command not found");
    await expect(bb).rejects.toThrow("Command not found");
    fail = false;
    const again = reader.read("bb");
    turn.run();
    expect(await again).toBe(2);
  });

  it("gathers by default the reads of a few milliseconds into one batch", async () => {
    vi.useFakeTimers();
    try {
      const batches: number[][] = [];
      const reader = new BatchReader<number, number>(async (keys) => {
        batches.push(keys);
        return new Map(keys.map((k) => [k, k * 2]));
      }, -1);
      const first = reader.read(1);
      vi.advanceTimersByTime(GATHER_MS - 1);
      const second = reader.read(2);
      expect(batches).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(await Promise.all([first, second])).toEqual([2, 4]);
      expect(batches).toEqual([[1, 2]]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("BatchReader priming", () => {
  it("answers the mount's reads from a primed batch, only while fresh, and never a plain read", async () => {
    const asked: string[][] = [];
    let now = 1000;
    let release: () => void = () => {};
    const turn = manualSchedule();
    const reader = new BatchReader<string, string | null>(
      async (keys) => {
        asked.push(keys);
        await new Promise<void>((r) => (release = r));
        return new Map(keys.filter((k) => k !== "gone").map((k) => [k, `v${asked.length}-${k}`]));
      },
      null,
      turn.schedule,
      () => now,
    );
    reader.prime(["a", "b", "a", "gone"]);
    expect(asked).toEqual([["a", "b", "gone"]]);
    // On its way: nothing to draw yet, but a mount's read waits for it instead of asking again.
    expect(reader.peek("a")).toBeUndefined();
    const early = reader.readPrimed("a");
    release();
    expect(await early).toBe("v1-a");
    expect(await reader.readPrimed("b")).toBe("v1-b");
    expect(reader.peek("b")).toEqual({ value: "v1-b" });
    expect(await reader.readPrimed("gone")).toBeNull();
    expect(reader.peek("gone")).toEqual({ value: null });
    expect(asked).toHaveLength(1);

    // A plain read (a re-check) asks afresh even while the primed answer is fresh.
    const plain = reader.read("a");
    turn.run();
    release();
    expect(await plain).toBe("v2-a");

    // Past its keep, the primed answer is forgotten and a mount's read is a plain one.
    now += PRIMED_KEEP_MS + 1;
    expect(reader.peek("b")).toBeUndefined();
    const late = reader.readPrimed("b");
    turn.run();
    release();
    expect(await late).toBe("v3-b");
  });

  it("forgets a failed prime, so the next mount's read asks again", async () => {
    let fail = true;
    const turn = manualSchedule();
    const reader = new BatchReader<string, string | null>(
      async (keys) => {
        if (fail) throw new Error("down");
        return new Map(keys.map((k) => [k, `v-${k}`]));
      },
      null,
      turn.schedule,
    );
    reader.prime(["a"]);
    await expect(reader.readPrimed("a")).rejects.toThrow("down");
    fail = false;
    const again = reader.readPrimed("a");
    turn.run();
    expect(await again).toBe("v-a");
  });
});

describe("batch replies", () => {
  it("reads a reply object keyed by the key, and no reply as nothing found", async () => {
    expect(await recordReader(async () => ({ "/srv/a": "1.0", "/srv/b": null }))(["/srv/a", "/srv/b"])).toEqual(
      new Map([
        ["/srv/a", "1.0"],
        ["/srv/b", null],
      ]),
    );
    expect(await recordReader(async () => null)(["/srv/a"])).toEqual(new Map());
  });

  it("keys the schedule rows by profile, the newest row of a profile first", () => {
    const rows = [
      build.automatedRestart({ profile_uuid: "p-1", enabled: true, id: 3 }),
      build.automatedRestart({ profile_uuid: "p-2", enabled: false, id: 2 }),
      build.automatedRestart({ profile_uuid: "p-1", enabled: false, id: 1 }),
    ];
    const byProfile = schedulesByProfile(rows);
    expect([...byProfile.keys()]).toEqual(["p-1", "p-2"]);
    expect(byProfile.get("p-1")).toMatchObject({ id: 3, enabled: true });
    expect(schedulesByProfile([]).size).toBe(0);
  });
});
