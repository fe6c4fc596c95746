// Value formats shared by every page.

const SIZE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

function oneDecimal(n: number): string {
  return String(Math.round(n * 10) / 10);
}

// Base 1024, one decimal place with trailing zeros dropped; "GB" is the largest unit unless the
// caller allows "TB".
export function formatBytes(bytes: number, opts: { allowTerabytes?: boolean } = {}): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  const last = opts.allowTerabytes ? 4 : 3;
  let i = 0;
  let v = bytes;
  while (v >= 1024 && i < last) {
    v /= 1024;
    i += 1;
  }
  // Rounding can carry into the next unit (1023.96 KB is 1 MB).
  if (Math.round(v * 10) / 10 >= 1024 && i < last) {
    v /= 1024;
    i += 1;
  }
  return `${oneDecimal(v)} ${SIZE_UNITS[i]}`;
}

// Whole seconds as "1d 2h 3m 4s", leading zero units left out.
export function formatCountdown(totalSeconds: number): string {
  let s = Math.max(0, Math.floor(totalSeconds));
  const d = Math.floor(s / 86400);
  s -= d * 86400;
  const h = Math.floor(s / 3600);
  s -= h * 3600;
  const m = Math.floor(s / 60);
  s -= m * 60;
  const parts: string[] = [];
  if (d > 0) parts.push(`${d}d`);
  if (d > 0 || h > 0) parts.push(`${h}h`);
  if (d > 0 || h > 0 || m > 0) parts.push(`${m}m`);
  parts.push(`${s}s`);
  return parts.join(" ");
}

export function formatVersion(version: string): string {
  return version.startsWith("v") ? version : `v${version}`;
}

export function formatPercent(value: number): string {
  return `${Math.round(value)}%`;
}

// Back-end times in Unix seconds become milliseconds before formatting.
export function fromUnixSeconds(seconds: number): Date {
  return new Date(seconds * 1000);
}

export function formatDateTime(d: Date): string {
  return d.toLocaleString();
}
export function formatDate(d: Date): string {
  return d.toLocaleDateString();
}
export function formatTime(d: Date): string {
  return d.toLocaleTimeString();
}
