import { Trash2 } from "lucide-react";

// The cells of the list editors' tables.

// A number cell from 0; an emptied cell reads 0.
export function NumberCell({ label, value, step, onChange }: { label: string; value: number; step: number; onChange: (n: number) => void }) {
  return (
    <td>
      <input
        className="input override-cell override-number"
        type="number"
        aria-label={label}
        min={0}
        step={step}
        value={Number.isFinite(value) ? value : ""}
        onChange={(e) => onChange(e.target.value === "" ? 0 : Number(e.target.value))}
      />
    </td>
  );
}

export function FlagCell({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <td className="crate-flag">
      <input type="checkbox" aria-label={label} checked={checked} onChange={(e) => onChange(e.target.checked)} />
    </td>
  );
}

// `title` names the button; `tip` is its tooltip where that is shorter.
export function DeleteCell({ title, tip, onDelete }: { title: string; tip?: string; onDelete: () => void }) {
  return (
    <td className="override-actions">
      <button className="button button-ghost icon-button" aria-label={title} title={tip ?? title} onClick={onDelete}>
        <Trash2 size={14} />
      </button>
    </td>
  );
}
