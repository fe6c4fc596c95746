import { Eye, EyeOff } from "lucide-react";
import { useState } from "react";

export interface SecretFieldProps {
  value: string;
  onChange: (value: string) => void;
  // The toggle's names while the secret is hidden and while it is shown ("Show API key").
  showLabel: string;
  hideLabel: string;
  id?: string;
  placeholder?: string;
  disabled?: boolean;
  // Names the field when no <label> points at its id.
  "aria-label"?: string;
}

// A secret typed by the operator: hidden as a password until the toggle shows it. The browser is
// told not to offer or keep it among saved passwords.
export function SecretField({ value, onChange, showLabel, hideLabel, id, placeholder, disabled, "aria-label": ariaLabel }: SecretFieldProps) {
  const [shown, setShown] = useState(false);
  const toggle = shown ? hideLabel : showLabel;
  return (
    <div className="setup-field-row secret-field">
      <input
        id={id}
        className="input"
        type={shown ? "text" : "password"}
        value={value}
        placeholder={placeholder}
        disabled={disabled}
        aria-label={ariaLabel}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
      />
      <button type="button" className="button button-ghost" aria-label={toggle} title={toggle} aria-pressed={shown} onClick={() => setShown((s) => !s)}>
        {shown ? <EyeOff size={14} /> : <Eye size={14} />}
      </button>
    </div>
  );
}
