import type { ReactNode } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { PagedTable as SharedPagedTable, type PagedTableProps } from "../../controls/table-parts";
import { HintRadios } from "../../controls/HintRadios";

// An export dialog: the choice of format, "Cancel" and the button that exports. While it runs the
// dialog stays open.
export function FormatExportDialog<V extends string>(p: {
  title: string;
  description: string;
  actionLabel: string;
  busy: boolean;
  onClose: () => void;
  onExport: () => void;
  formats: Omit<Parameters<typeof HintRadios<V>>[0], "className" | "disabled">;
}) {
  return (
    <Modal
      open
      onOpenChange={(open) => !open && !p.busy && p.onClose()}
      title={p.title}
      description={p.description}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={p.busy} onClick={p.onClose}>
            Cancel
          </button>
          <BusyButton busy={p.busy} label={p.actionLabel} busyLabel="Exporting..." onClick={p.onExport} />
        </>
      }
    >
      <HintRadios {...p.formats} className="rcon-formats" disabled={p.busy} />
    </Modal>
  );
}

// The head of a list tab: its title, the search box and the filters beside it.
export function ListHead({ title, searchLabel, placeholder, search, onSearch, children }: { title: string; searchLabel: string; placeholder: string; search: string; onSearch: (text: string) => void; children: ReactNode }) {
  return (
    <div className="rcon-card-head rcon-list-head">
      <h2 className="rcon-card-title">{title}</h2>
      <div className="rcon-toolbar">
        <input className="input rcon-search" type="search" aria-label={searchLabel} placeholder={placeholder} value={search} onChange={(e) => onSearch(e.target.value)} />
        {children}
      </div>
    </div>
  );
}

// A filter of the list: its choices as [value, label].
export function ListFilter<V extends string>({ label, value, options, onChange, children }: { label: string; value: V; options: readonly (readonly [V, string])[]; onChange: (value: V) => void; children?: ReactNode }) {
  return (
    <select className="input rcon-select" aria-label={label} value={value} onChange={(e) => onChange(e.target.value as V)}>
      {options.map(([v, text]) => (
        <option key={v} value={v}>
          {text}
        </option>
      ))}
      {children}
    </select>
  );
}

// A paged list table of the RCON manager's tabs.
export function PagedTable(props: PagedTableProps) {
  return <SharedPagedTable {...props} tableClass="rcon-table" emptyClass="rcon-table-empty" />;
}
