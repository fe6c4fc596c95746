// Per-key reads gathered into batch reads: every card asks for its own key, and the keys asked for
// in the same turn go to the back end as one command call. A key asked for while its batch is on
// its way waits for the next batch, so that an answer never predates the question.

export type ReadMany<K, V> = (keys: K[]) => Promise<Map<K, V>>;

// How a gathered batch is started: by default one frame's time after its first key, so that the
// effects of one render and timers that the cards set together (a few milliseconds apart) share a
// batch.
export type Schedule = (flush: () => void) => void;

export const GATHER_MS = 16;
const afterAFrame: Schedule = (flush) => void setTimeout(flush, GATHER_MS);

// How long an answer primed ahead of a mount serves that mount's first reads.
export const PRIMED_KEEP_MS = 5000;

interface Primed<V> {
  answer: Promise<V>;
  settled?: { value: V };
  until: number; // Infinity while the answer is on its way
}

interface Waiter<V> {
  resolve: (value: V) => void;
  reject: (error: unknown) => void;
}

export class BatchReader<K, V> {
  private gathered = new Map<K, Waiter<V>[]>();
  private scheduled = false;
  private primed = new Map<K, Primed<V>>();

  // `missing` answers a key the batch reply leaves out; a failed batch rejects every key in it.
  constructor(
    private readonly readMany: ReadMany<K, V>,
    private readonly missing: V,
    private readonly schedule: Schedule = afterAFrame,
    private readonly now: () => number = () => Date.now(),
  ) {}

  // Reads `keys` at once, before anything asks for them (the list that the next view mounts with):
  // `readPrimed` and `peek` answer from it for a short while after it arrived, so the view's first
  // draw can already show it. Plain reads never use it, so a later re-check is always fresh. A new
  // list supersedes the last one's answers.
  prime(keys: K[]): void {
    this.primed.clear();
    const fresh = [...new Set(keys)];
    if (fresh.length === 0) return;
    const all = this.readMany(fresh);
    for (const key of fresh) {
      const entry: Primed<V> = {
        answer: all.then((values) => (values.has(key) ? (values.get(key) as V) : this.missing)),
        until: Infinity,
      };
      entry.answer.then(
        (value) => {
          entry.settled = { value };
          entry.until = this.now() + PRIMED_KEEP_MS;
        },
        () => this.primed.get(key) === entry && this.primed.delete(key),
      );
      this.primed.set(key, entry);
    }
  }

  private freshPrimed(key: K): Primed<V> | undefined {
    const entry = this.primed.get(key);
    if (entry && entry.until < this.now()) this.primed.delete(key);
    return this.primed.get(key);
  }

  // The primed answer of `key` when it has arrived and is still fresh.
  peek(key: K): { value: V } | undefined {
    return this.freshPrimed(key)?.settled;
  }

  // The primed answer (arrived or on its way) while it is fresh, otherwise a plain read.
  readPrimed(key: K): Promise<V> {
    return this.freshPrimed(key)?.answer ?? this.read(key);
  }

  read(key: K): Promise<V> {
    return new Promise<V>((resolve, reject) => {
      const waiters = this.gathered.get(key);
      if (waiters) {
        waiters.push({ resolve, reject });
        return;
      }
      this.gathered.set(key, [{ resolve, reject }]);
      if (!this.scheduled) {
        this.scheduled = true;
        this.schedule(() => void this.flush());
      }
    });
  }

  private async flush(): Promise<void> {
    this.scheduled = false;
    const batch = this.gathered;
    this.gathered = new Map();
    if (batch.size === 0) return;
    try {
      const values = await this.readMany([...batch.keys()]);
      for (const [key, waiters] of batch) {
        const value = values.has(key) ? (values.get(key) as V) : this.missing;
        for (const w of waiters) w.resolve(value);
      }
    } catch (e) {
      for (const waiters of batch.values()) for (const w of waiters) w.reject(e);
    }
  }
}

// A batch read of a command that answers every key in one reply object, keyed by the key itself.
export function recordReader<V>(read: (keys: string[]) => Promise<Record<string, V> | null | undefined>): ReadMany<string, V> {
  return async (keys) => new Map(Object.entries((await read(keys)) ?? {}));
}
