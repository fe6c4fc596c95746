import { useId } from "react";

export interface SwitchFieldProps {
  label: string;
  description?: string;
  checked: boolean;
  disabled?: boolean;
  onCheckedChange: (checked: boolean) => void;
}

// A labelled on/off switch: the label and its help text name the control for assistive tools, and
// a click on the label toggles it as well.
export function SwitchField({ label, description, checked, disabled, onCheckedChange }: SwitchFieldProps) {
  const id = useId();
  return (
    <div className={`switch-field${disabled ? " disabled" : ""}`}>
      <div className="switch-text">
        <label htmlFor={id} className="switch-label">
          {label}
        </label>
        {description && (
          <p id={`${id}-description`} className="switch-description">
            {description}
          </p>
        )}
      </div>
      <button
        id={id}
        type="button"
        role="switch"
        className="switch"
        aria-checked={checked}
        aria-describedby={description ? `${id}-description` : undefined}
        data-state={checked ? "checked" : "unchecked"}
        disabled={disabled}
        onClick={() => onCheckedChange(!checked)}
      >
        <span className="switch-thumb" />
      </button>
    </div>
  );
}
