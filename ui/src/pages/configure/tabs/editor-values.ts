// The value shapes of the tabs' special editors: quoted addresses, memorial name lists, duration
// badges and cluster ids.

// The word-list addresses are stored inside double quotes; the field shows them bare.
export function unquoteAddress(stored: string): string {
  return stored.length >= 2 && stored.startsWith('"') && stored.endsWith('"') ? stored.slice(1, -1) : stored;
}
export function quoteAddress(typed: string): string {
  return typed === "" ? "" : `"${typed}"`;
}

// Memorial names: one text separated by semicolons, blank parts dropped.
export function splitMemorial(stored: string): string[] {
  return stored
    .split(";")
    .map((n) => n.trim())
    .filter((n) => n !== "");
}
export const joinMemorial = (names: readonly string[]) => names.join(";");

export function memorialCountText(total: number, matching: number | null): string {
  const base = `${total} ${total === 1 ? "Name" : "Names"} Added`;
  return matching === null ? base : `${base} • ${matching} matching`;
}

export function filterMemorial(names: readonly string[], search: string): string[] {
  const q = search.trim().toLowerCase();
  return q === "" ? [...names] : names.filter((n) => n.toLowerCase().includes(q));
}

const DAY = 86_400;
const HOUR = 3_600;
const MINUTE = 60;

export function formatDuration(seconds: number): string {
  const n = Math.max(0, Math.floor(seconds));
  if (n === 0) return "0s";
  const d = Math.floor(n / DAY);
  const h = Math.floor((n % DAY) / HOUR);
  const m = Math.floor((n % HOUR) / MINUTE);
  const s = n % MINUTE;
  const tail = (parts: string[]) => parts.join(" ");
  if (d > 0) return tail([`${d}d`, `${h}h`, ...(m ? [`${m}m`] : []), ...(s ? [`${s}s`] : [])]);
  if (h > 0) return tail([`${h}h`, `${m}m`, ...(s ? [`${s}s`] : [])]);
  if (m > 0) return tail([`${m}m`, ...(s ? [`${s}s`] : [])]);
  return `${n}s`;
}

// A random version-4 id without its dashes: 32 lower-case hexadecimal characters.
export function clusterIdFrom(bytes: Uint8Array): string {
  if (bytes.length !== 16) throw new Error("A cluster id takes 16 random bytes");
  const b = Uint8Array.from(bytes);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  return Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
}
export function generateClusterId(): string {
  return clusterIdFrom(crypto.getRandomValues(new Uint8Array(16)));
}
