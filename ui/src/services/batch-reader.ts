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

interface Waiter<V> {
  resolve: (value: V) => void;
  reject: (error: unknown) => void;
}

export class BatchReader<K, V> {
  private gathered = new Map<K, Waiter<V>[]>();
  private scheduled = false;

  // `missing` answers a key the batch reply leaves out; a failed batch rejects every key in it.
  constructor(
    private readonly readMany: ReadMany<K, V>,
    private readonly missing: V,
    private readonly schedule: Schedule = afterAFrame,
  ) {}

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
