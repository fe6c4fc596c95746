// Dotted versions compared part by part as whole numbers, so "1.10" is newer than "1.9". A leading
// "v" is ignored; a missing part counts as 0 ("1.2" equals "1.2.0"); a part that is not a number
// compares by its leading digits (none: 0).
function parts(version: string): number[] {
  return version
    .trim()
    .replace(/^v/i, "")
    .split(".")
    .map((p) => {
      const digits = /^\d+/.exec(p.trim());
      return digits ? Number(digits[0]) : 0;
    });
}

// Negative when a is older than b, 0 when equal, positive when newer.
export function compareVersions(a: string, b: string): number {
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export const isOlderVersion = (version: string, than: string): boolean => compareVersions(version, than) < 0;
