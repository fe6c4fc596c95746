import { useId } from "react";

export interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  disabled?: boolean;
  // The texts under both ends ("1 day", "365 days (1 year)").
  minLabel?: string;
  maxLabel?: string;
}

// A range control named by its label; the arrow keys move it one step, Page keys and Home/End further.
export function Slider({ label, value, min, max, step, onChange, disabled, minLabel, maxLabel }: SliderProps) {
  const id = useId();
  return (
    <div className="slider-field">
      <label htmlFor={id} className="switch-label">
        {label}
      </label>
      <input
        id={id}
        type="range"
        className="slider"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(Number(e.target.value))}
      />
      {(minLabel || maxLabel) && (
        <div className="slider-ends muted small" aria-hidden="true">
          <span>{minLabel}</span>
          <span>{maxLabel}</span>
        </div>
      )}
    </div>
  );
}
