import * as Tooltip from "@radix-ui/react-tooltip";
import { Info, Trash2 } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { usePagedItems } from "../../../controls/pager";
import { RowsOrEmpty } from "../../../controls/table-parts";
import { TablePager } from "../../../controls/TablePager";

export const WL_PAGE_SIZE = 20;

export function InfoHint({ text }: { text: string }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" className="icon-button wl-info" aria-label={text}>
          <Info size={14} aria-hidden />
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip wl-tooltip" sideOffset={4}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

// A card of the whitelisting section: title with its hint, an optional count, and the editor.
export function WlCard({ title, hint, count, settingId, disabled, extra, children }: { title: string; hint?: string; count?: number; settingId: string; disabled?: boolean; extra?: ReactNode; children: ReactNode }) {
  return (
    // A group, not a landmark: a card may share its title with the section around it.
    <div role="group" className={`wl-card${disabled ? " disabled" : ""}`} data-setting-id={settingId} aria-label={title}>
      <header className="wl-card-head">
        {hint && <InfoHint text={hint} />}
        <h4 className="wl-card-title">{title}</h4>
        {count !== undefined && <span className="muted small">({count})</span>}
        {extra && <span className="wl-card-extra">{extra}</span>}
      </header>
      {children}
    </div>
  );
}

export function PlaceholderRows({ columns }: { columns: number }) {
  return (
    <>
      {Array.from({ length: 5 }, (_, i) => (
        <tr key={i} className="wl-placeholder" aria-hidden="true">
          {Array.from({ length: columns }, (_, j) => (
            <td key={j}>
              <span className="wl-placeholder-bar" />
            </td>
          ))}
        </tr>
      ))}
    </>
  );
}

// A table body that shows placeholder rows while loading and one line when there is nothing.
export function WlRows({ loading, columns, empty, children }: { loading?: boolean; columns: number; empty: ReactNode | null; children: ReactNode }) {
  if (loading) return <PlaceholderRows columns={columns} />;
  return (
    <RowsOrEmpty columns={columns} empty={empty} className="muted wl-empty">
      {children}
    </RowsOrEmpty>
  );
}

// A whitelist's table: its head with the remove column last, the page's rows (placeholders while the
// list loads, or the line saying why there are none) and the pager once there is more than one page.
export function WlTable({
  head,
  columns,
  loading,
  empty,
  total,
  paged,
  children,
}: {
  head: ReactNode;
  columns: number;
  loading?: boolean;
  empty: ReactNode | null;
  total: number;
  paged: { page: number; setPage: (page: number) => void; totalPages: number };
  children: ReactNode;
}) {
  return (
    <>
      <table className="wl-table">
        <thead>
          <tr>
            {head}
            <th scope="col" className="wl-narrow">
              Remove
            </th>
          </tr>
        </thead>
        <tbody>
          <WlRows loading={loading} columns={columns} empty={empty}>
            {children}
          </WlRows>
        </tbody>
      </table>
      {paged.totalPages > 1 && <TablePager currentPage={paged.page} totalPages={paged.totalPages} totalItems={total} itemsPerPage={WL_PAGE_SIZE} onPageChange={paged.setPage} />}
    </>
  );
}

export function RemoveCell({ label, disabled, onRemove }: { label: string; disabled?: boolean; onRemove: () => void }) {
  return (
    <td className="wl-narrow">
      <button type="button" className="icon-button" aria-label={label} disabled={disabled} onClick={onRemove}>
        <Trash2 size={14} aria-hidden />
      </button>
    </td>
  );
}

export interface IdListCardProps {
  title: string;
  description: string;
  ids: readonly string[];
  onAdd: (id: string) => void;
  onRemove: (id: string) => void;
  settingId: string;
  disabled?: boolean;
  loading?: boolean;
}

// One list of player ids: add, search, page through and remove.
export function IdListCard({ title, description, ids, onAdd, onRemove, settingId, disabled, loading }: IdListCardProps) {
  const [draft, setDraft] = useState("");
  const [search, setSearch] = useState("");
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return q === "" ? ids : ids.filter((id) => id.toLowerCase().includes(q));
  }, [ids, search]);
  const paged = usePagedItems(shown, WL_PAGE_SIZE, `${search}\u0000${ids.join(",")}`);
  const add = () => {
    const id = draft.trim();
    if (id === "") return;
    onAdd(id);
    setDraft("");
  };
  return (
    <WlCard title={title} hint={description} count={ids.length} settingId={settingId} disabled={disabled}>
      <div className="wl-row">
        <input
          type="text"
          className="input"
          aria-label={`${title}: EOS ID to add`}
          placeholder="Enter EOS ID"
          value={draft}
          disabled={disabled}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="button" disabled={disabled} onClick={add}>
          Add
        </button>
        <input type="search" className="input wl-search" aria-label={`${title}: search`} placeholder="Search..." value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <WlTable head={<th scope="col">EOS ID</th>} columns={2} loading={loading} empty={paged.pageItems.length === 0 ? (search.trim() !== "" ? "No matching IDs" : "No IDs") : null} total={shown.length} paged={paged}>
        {paged.pageItems.map((id) => (
          <tr key={id}>
            <td className="wl-id">{id}</td>
            <RemoveCell label={`Remove ${id}`} disabled={disabled} onRemove={() => onRemove(id)} />
          </tr>
        ))}
      </WlTable>
    </WlCard>
  );
}
