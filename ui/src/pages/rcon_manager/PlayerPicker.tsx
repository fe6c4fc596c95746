import { Check, ChevronDown, X } from "lucide-react";
import { useCallback, useId, useRef, useState } from "react";
import { useCloseOnOutside } from "../../controls/close-on-outside";
import type { PlayerOption } from "./execute-rules";

export function filterPlayers(options: readonly PlayerOption[], text: string): PlayerOption[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...options];
  return options.filter((o) => o.label.toLowerCase().includes(needle) || o.value.toLowerCase().includes(needle));
}

// A player id field: the typed text is the value while it is typed, or a known player is chosen
// from the list.
// `labelledBy` names the element that labels the field; the button's name is that label and its shown text.
export function PlayerPicker({
  value,
  onChange,
  options,
  placeholder,
  label,
  labelledBy,
}: {
  value: string;
  onChange: (v: string) => void;
  options: readonly PlayerOption[];
  placeholder: string;
  label: string;
  labelledBy: string;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const listId = useId();
  const shownId = useId();
  const close = useCallback(() => setOpen(false), []);
  useCloseOnOutside(open, box, close);
  const chosen = options.find((o) => o.value === value);
  const shown = filterPlayers(options, text);
  const pick = (v: string) => {
    onChange(v);
    setOpen(false);
  };
  return (
    <div className="rcon-picker" ref={box} onKeyDown={(e) => e.key === "Escape" && open && (e.stopPropagation(), setOpen(false))}>
      <button type="button" className="input rcon-picker-button" aria-labelledby={`${labelledBy} ${shownId}`} aria-expanded={open} aria-controls={open ? listId : undefined} onClick={() => setOpen((v) => !v)}>
        <span id={shownId} className={chosen || value ? "" : "muted"}>{chosen?.label ?? (value || placeholder)}</span>
        <ChevronDown size={12} aria-hidden />
      </button>
      {open && (
        <div className="rcon-picker-pop" id={listId}>
          <div className="rcon-picker-search">
            <input
              className="input"
              autoFocus
              aria-label={`Search ${label}`}
              placeholder="Type to search or enter custom value..."
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                onChange(e.target.value);
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  pick(text);
                }
              }}
            />
            {text && (
              <button
                type="button"
                className="icon-button"
                aria-label="Clear"
                onClick={() => {
                  setText("");
                  onChange("");
                }}
              >
                <X size={12} aria-hidden />
              </button>
            )}
          </div>
          {shown.length === 0 ? (
            <p className="muted small">{text ? `Press Enter to use "${text}"` : "No players found"}</p>
          ) : (
            <div role="listbox" aria-label="Players">
              <p className="field-label">Players</p>
              {shown.map((o) => (
                <button type="button" role="option" aria-selected={o.value === value} key={o.value} className="rcon-picker-option" onClick={() => pick(o.value)}>
                  <span>
                    {o.name} <span className={`badge ${o.online ? "badge-green" : "badge-neutral"}`}>{o.online ? "Online" : "Offline"}</span>
                  </span>
                  <span className="muted small">
                    {o.server} • {o.value}
                  </span>
                  {!o.online && o.last_seen !== undefined && <span className="muted small">Last seen: {new Date(o.last_seen * 1000).toLocaleString()}</span>}
                  {o.value === value && <Check size={12} aria-hidden />}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
