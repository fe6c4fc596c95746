// Radio buttons, each with a hint under its label.
export function HintRadios<V extends string>(p: {
  label: string;
  caption: string;
  name: string;
  value: V;
  options: readonly (readonly [value: V, label: string, hint: string])[];
  onChange: (v: V) => void;
  disabled?: boolean;
  className: string;
}) {
  return (
    <div role="radiogroup" aria-label={p.label} className={p.className}>
      <span className="field-label">{p.caption}</span>
      {p.options.map(([value, label, hint]) => (
        <label key={value} className="rcon-choice">
          <input type="radio" name={p.name} checked={p.value === value} disabled={p.disabled} onChange={() => p.onChange(value)} />
          <span>
            {label}
            <span className="muted small rcon-format-hint">{hint}</span>
          </span>
        </label>
      ))}
    </div>
  );
}
