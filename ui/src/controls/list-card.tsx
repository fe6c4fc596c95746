import { Search } from "lucide-react";
import type { ReactNode } from "react";
import { RowsOrEmpty, TableHead } from "./table-parts";
import "./list-card.css";

// The pieces of the list pages (players, crash events, update sessions, wipes): a titled card, its
// search field, its table and the rows shown while the first read runs.

export function Card({ title, badge, description, actions, children }: { title: ReactNode; badge?: ReactNode; description?: ReactNode; actions?: ReactNode; children: ReactNode }) {
  return (
    <section className="players-card">
      <div className="players-card-head">
        <div>
          <h2 className="players-card-title">
            {title} {badge}
          </h2>
          {description && <p className="muted small">{description}</p>}
        </div>
        {actions && <div className="players-card-actions">{actions}</div>}
      </div>
      {children}
    </section>
  );
}

export function SearchInput({ label, placeholder, value, onChange, autoFocus }: { label: string; placeholder: string; value: string; onChange: (v: string) => void; autoFocus?: boolean }) {
  return (
    <div className="search-field">
      <Search size={14} aria-hidden />
      <input className="input" autoFocus={autoFocus} aria-label={label} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

// A list page's table: its headers, one row per item, or one cell with the empty text.
export function ListTable<T>({
  testId,
  className,
  headers,
  items,
  empty,
  row,
}: {
  testId: string;
  className?: string;
  headers: readonly string[];
  items: readonly T[];
  empty: string;
  row: (item: T) => ReactNode;
}) {
  return (
    <div className="players-table-wrap">
      <table className={`players-table ${className ?? ""}`} data-testid={testId}>
        <TableHead headers={headers} />
        <tbody>
          <RowsOrEmpty columns={headers.length} empty={items.length === 0 ? empty : null} className="players-empty">
            {items.map(row)}
          </RowsOrEmpty>
        </tbody>
      </table>
    </div>
  );
}

export function SkeletonRows({ rows, title = true }: { rows: number; title?: boolean }) {
  return (
    <div className="skeleton-block" role="status" aria-busy="true" aria-label="Loading">
      {title && <div className="skeleton skeleton-title" />}
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="skeleton skeleton-row" />
      ))}
    </div>
  );
}
