import { Search, X } from "lucide-react";

// The search line over the dialogs' server lists; the clear mark shows once something is typed.
export function SearchBox({ placeholder, value, onChange, clearable }: { placeholder: string; value: string; onChange: (v: string) => void; clearable?: boolean }) {
  return (
    <div className="ini-sync-search">
      <Search size={14} aria-hidden className="muted" />
      <input className="input" aria-label={placeholder.replace(/\.\.\.$/, "")} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
      {clearable && value && (
        <button className="icon-button" aria-label="Clear the search field" onClick={() => onChange("")}>
          <X size={14} aria-hidden />
        </button>
      )}
    </div>
  );
}
