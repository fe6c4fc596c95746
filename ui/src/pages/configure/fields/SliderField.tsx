import { useEffect, useRef, useState } from "react";
import { tooltipOf, useNumberText, wrapperClass, type FieldProps } from "./field-props";

export interface SliderFieldProps extends FieldProps {
  min: number;
  max: number;
  step?: number;
  // The label is read by assistive technology only: the caller shows its own title line.
  hideLabel?: boolean;
}

// A fine step (below 0.001) moves through many values per drag: its write waits longer.
export const sliderWriteDelay = (step: number) => (step < 0.001 ? 100 : 50);

const clamp = (n: number, min: number, max: number) => Math.min(max, Math.max(min, n));

// The slider keeps its own position during a drag and writes once the movement rests; the box
// beside it writes what is typed, also outside the slider's range.
export function SliderField(p: SliderFieldProps) {
  const step = p.step ?? 1;
  const stored = p.iniSetting.numberValue;
  const [local, setLocal] = useState(stored);
  const [dragging, setDragging] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const box = useNumberText(stored, p.iniSetting.setNumberValue, p.min);
  const tip = tooltipOf(p);

  useEffect(() => {
    if (!dragging) setLocal(stored);
  }, [stored, dragging]);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const write = p.iniSetting.setNumberValue;
  const move = (n: number) => {
    setLocal(n);
    setDragging(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      write(n);
      setDragging(false);
    }, sliderWriteDelay(step));
  };

  return (
    <div className={wrapperClass("slider-setting", p)} data-setting-id={p.id} title={tip}>
      <label htmlFor={p.id} className={p.hideLabel ? "setting-label sr-only" : "setting-label"} title={tip}>
        {p.label}
      </label>
      <div className="slider-setting-line">
        <input
          type="range"
          className="slider"
          id={p.id}
          data-setting-id={p.id}
          title={tip}
          min={p.min}
          max={p.max}
          step={step}
          disabled={p.disabled}
          value={clamp(dragging ? local : stored, p.min, p.max)}
          aria-describedby={p.description ? `${p.id}-description` : undefined}
          onChange={(e) => move(Number(e.target.value))}
        />
        <input
          className="input slider-box"
          inputMode="decimal"
          aria-label={`${p.label} value`}
          title={`Edit value (slider range ${p.min}-${p.max}, step ${step})`}
          disabled={p.disabled}
          value={box.value}
          onChange={(e) => box.onChange(e.target.value)}
          onBlur={box.onBlur}
        />
      </div>
      {p.description && (
        <p id={`${p.id}-description`} className="setting-description">
          {p.description}
        </p>
      )}
    </div>
  );
}
