import { useId } from "react";

export interface SwitchFieldProps {
  label: string;
  description?: string;
  checked: boolean;
  disabled?: boolean;
  onCheckedChange: (checked: boolean) => void;
  // The control's own id (else a generated one), its tooltip and a setting id a search can find.
  id?: string;
  title?: string;
  settingId?: string;
}

// A labelled on/off switch: the label and its help text name the control for assistive tools, and
// a click on the label toggles it as well.
export function SwitchField({ label, description, checked, disabled, onCheckedChange, id: givenId, title, settingId }: SwitchFieldProps) {
  const generated = useId();
  const id = givenId ?? generated;
  return (
    <div className={`switch-field${disabled ? " disabled" : ""}`} title={title} data-setting-id={settingId}>
      <div className="switch-text">
        <label htmlFor={id} className="switch-label" title={title}>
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
        data-setting-id={settingId}
        title={title}
        disabled={disabled}
        onClick={() => onCheckedChange(!checked)}
      >
        <span className="switch-thumb" />
      </button>
    </div>
  );
}
