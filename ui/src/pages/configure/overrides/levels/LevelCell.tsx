import { useEffect, useRef, useState } from "react";

export const CELL_WRITE_MS = 200;

// A cell's text read as a whole number of at least 0 (empty reads 0); null when it is not one.
export function cellNumber(text: string): number | null {
  const t = text.trim();
  if (t === "") return 0;
  if (!/^\d+$/.test(t)) return null;
  return Number(t);
}

// A number cell holding its own text: each keystroke restarts a short timer after which the text
// is written when it reads as a number; leaving the cell writes it the same way or restores the
// row's value. The text follows the row's value while nobody types.
export function LevelCell({ value, label, onWrite }: { value: number; label: string; onWrite: (n: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const write = useRef(onWrite);
  write.current = onWrite;
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const flush = (text: string) => {
    const n = cellNumber(text);
    if (n !== null && n !== value) write.current(n);
  };
  return (
    <input
      className="input override-cell override-number"
      aria-label={label}
      inputMode="numeric"
      value={draft ?? String(value)}
      onChange={(e) => {
        const text = e.target.value;
        setDraft(text);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          timer.current = null;
          flush(text);
        }, CELL_WRITE_MS);
      }}
      onBlur={() => {
        if (timer.current) clearTimeout(timer.current);
        timer.current = null;
        if (draft !== null) flush(draft);
        setDraft(null);
      }}
    />
  );
}
