import { call } from "../shell";
import { useCallback, useEffect, useRef, useState } from "react";

// Text to the system clipboard through the window shell, which works in a plain browser too.
export async function copyText(text: string): Promise<void> {
  await call("clipboard_manager_custom", { command: "write-text", text });
}

// A row's copy button shows its check mark for 2 s.
export function useCopiedMark(): [string | number | null, (key: string | number) => void] {
  const [copied, setCopied] = useState<string | number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const mark = useCallback((key: string | number) => {
    setCopied(key);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(null), 2000);
  }, []);
  return [copied, mark];
}
