import { useState } from "react";
import type { SettingBinding } from "./setting-binding";
import { parseWholeNumber } from "./setting-binding";

export interface FieldProps {
  iniSetting: SettingBinding;
  id: string;
  label: string;
  description?: string;
  className?: string;
  disabled?: boolean;
  title?: string;
}

export interface FieldOption {
  value: string;
  label: string;
}

export const tooltipOf = (p: FieldProps) => p.title ?? p.iniSetting.definition.description;

export const wrapperClass = (base: string, p: FieldProps) => `setting-field ${base}${p.disabled ? " disabled" : ""}${p.className ? ` ${p.className}` : ""}`;

// A number box's text: the operator's own text while they type (so "-" and "1." can become "-1"
// and "1.5"), written only when it reads whole as a number; the stored number again on leaving.
export function useNumberText(stored: number, write: (n: number) => void, whenEmpty?: number) {
  const [draft, setDraft] = useState<string | null>(null);
  return {
    value: draft ?? String(stored),
    onChange: (text: string) => {
      setDraft(text);
      if (text.trim() === "") {
        if (whenEmpty !== undefined) write(whenEmpty);
        return;
      }
      const n = parseWholeNumber(text);
      if (n !== undefined) write(n);
    },
    onBlur: () => setDraft(null),
  };
}
