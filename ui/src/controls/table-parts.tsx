import type { ReactNode } from "react";
import { TablePager } from "./TablePager";

// The head row of a list table, one cell per header.
export function TableHead({ headers }: { headers: readonly ReactNode[] }) {
  return (
    <thead>
      <tr>
        {headers.map((h, i) => (
          <th key={i}>{h}</th>
        ))}
      </tr>
    </thead>
  );
}

// A list table's rows, or in their place one cell across the table saying why there are none.
export function RowsOrEmpty({ columns, empty, className, children }: { columns: number; empty: ReactNode | null; className: string; children: ReactNode }) {
  if (empty === null) return <>{children}</>;
  return (
    <tr>
      <td colSpan={columns} className={className}>
        {empty}
      </td>
    </tr>
  );
}

export interface PagedTableProps {
  testId?: string;
  headers: readonly ReactNode[];
  // Why there are no rows on this page, or null when there are.
  empty: ReactNode | null;
  total: number;
  pageSize: number;
  paged: { page: number; setPage: (page: number) => void; totalPages: number };
  children: ReactNode;
}

// A paged list table: its head, the page's rows or the line saying why there are none, and the
// pager under it once the list is longer than a page. A page names its own classes.
export function PagedTable({
  testId,
  headers,
  empty,
  total,
  pageSize,
  paged,
  children,
  tableClass,
  emptyClass,
  wrapClass,
}: PagedTableProps & { tableClass: string; emptyClass: string; wrapClass?: string }) {
  const table = (
    <table className={tableClass} data-testid={testId}>
      <TableHead headers={headers} />
      <tbody>
        <RowsOrEmpty columns={headers.length} empty={empty} className={emptyClass}>
          {children}
        </RowsOrEmpty>
      </tbody>
    </table>
  );
  return (
    <>
      {wrapClass ? <div className={wrapClass}>{table}</div> : table}
      {total > pageSize && <TablePager currentPage={paged.page} totalPages={paged.totalPages} totalItems={total} itemsPerPage={pageSize} onPageChange={paged.setPage} />}
    </>
  );
}
