import { ChevronsUpDown, Info, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { tooltipOf, wrapperClass, type FieldOption, type FieldProps } from "./field-props";

export interface ComboboxFieldProps extends FieldProps {
  options: readonly FieldOption[];
  placeholder?: string;
  allowCustom?: boolean;
  showCustomHint?: boolean;
}

const lower = (t: string) => t.toLowerCase();

// What the open list offers for a search text: the options whose label or value contain it, and
// the text itself as a custom value when it names no option.
export function comboboxChoices(options: readonly FieldOption[], search: string, allowCustom: boolean) {
  const s = lower(search);
  const matches = options.filter((o) => lower(o.label).includes(s) || lower(o.value).includes(s));
  const t = search.trim();
  const exact = options.find((o) => lower(o.label) === lower(t) || lower(o.value) === lower(t));
  const custom = allowCustom && t !== "" && !exact ? t : null;
  return { matches, custom, exact };
}

export function comboboxButtonText(options: readonly FieldOption[], value: string, placeholder: string | undefined, allowCustom: boolean) {
  if (value === "") return placeholder !== undefined || allowCustom ? "Select, search, or type custom value" : "Select or type a value";
  return options.find((o) => o.value === value)?.label ?? value;
}

export function ComboboxField(p: ComboboxFieldProps) {
  const allowCustom = p.allowCustom ?? true;
  const value = p.iniSetting.value;
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState(value);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const tip = tooltipOf(p);
  const listId = `${p.id}-list`;

  useEffect(() => setSearch(value), [value]);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  const { matches, custom, exact } = comboboxChoices(p.options, search, allowCustom);
  const choose = (v: string) => {
    p.iniSetting.setValue(v);
    setOpen(false);
    button.current?.focus();
  };

  return (
    <div className={wrapperClass("combobox-field", p)} data-setting-id={p.id} title={tip} ref={root}>
      <div className="setting-label-line">
        {p.showCustomHint && (
          <span className="combobox-hint" title="You can enter any custom value, not just the preset options">
            <Info size={12} aria-label="You can enter any custom value, not just the preset options" />
          </span>
        )}
        <label htmlFor={p.id} className="setting-label" title={tip}>
          {p.label}
        </label>
      </div>
      <button
        ref={button}
        type="button"
        id={p.id}
        data-setting-id={p.id}
        title={tip}
        className="select-trigger combobox-trigger"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        disabled={p.disabled}
        onClick={() => setOpen((o) => !o)}
      >
        <span className={value === "" ? "muted" : undefined}>{comboboxButtonText(p.options, value, p.placeholder, allowCustom)}</span>
        <ChevronsUpDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div
          className="combobox-panel"
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              setOpen(false);
              button.current?.focus();
            }
          }}
        >
          <div className="combobox-search">
            <input
              autoFocus
              className="input"
              aria-label={`Search ${p.label}`}
              placeholder={p.placeholder ?? "Type to search..."}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key !== "Enter") return;
                e.preventDefault();
                if (exact) choose(exact.value);
                else if (custom !== null) choose(custom);
              }}
            />
            {search !== "" && (
              <button type="button" className="icon-button" aria-label="Clear search" title="Clear search" onClick={() => setSearch("")}>
                <X size={12} />
              </button>
            )}
          </div>
          <div role="listbox" id={listId} aria-label={p.label} className="combobox-list">
            {matches.map((o) => (
              <button type="button" role="option" aria-selected={o.value === value} key={o.value} className="combobox-item" onClick={() => choose(o.value)}>
                {o.label}
              </button>
            ))}
            {custom !== null && (
              <div role="group" aria-label="Custom value" className="combobox-group">
                <div className="combobox-group-title">Custom value</div>
                <button type="button" role="option" aria-selected={false} className="combobox-item" onClick={() => choose(custom)}>
                  Use custom value <strong>{custom}</strong>
                </button>
              </div>
            )}
            {matches.length === 0 && (
              <div className="combobox-empty">{allowCustom && search.trim() !== "" ? `No results. Press Enter to use "${search.trim()}".` : "No results."}</div>
            )}
          </div>
        </div>
      )}
      {p.description && <p className="setting-description">{p.description}</p>}
    </div>
  );
}
