import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight } from "lucide-react";
import "./table-pager.css";
import { pagerBounds } from "./pager";

export interface TablePagerProps {
  currentPage: number;
  totalPages: number;
  totalItems: number;
  itemsPerPage: number;
  onPageChange: (page: number) => void;
}

// The pager under every paged table: the range shown and first, previous, next and last buttons.
export function TablePager({ currentPage, totalPages, totalItems, itemsPerPage, onPageChange }: TablePagerProps) {
  const b = pagerBounds(currentPage, totalPages, totalItems, itemsPerPage);
  return (
    <nav className="table-pager" aria-label="Pages">
      <span className="muted small" data-testid="pager-range">
        Showing {b.first} to {b.last} of {totalItems} entries
      </span>
      <span className="table-pager-buttons">
        <button type="button" className="icon-button" aria-label="First page" disabled={b.atStart} onClick={() => onPageChange(0)}>
          <ChevronsLeft size={14} aria-hidden />
        </button>
        <button type="button" className="icon-button" aria-label="Previous page" disabled={b.atStart} onClick={() => onPageChange(currentPage - 1)}>
          <ChevronLeft size={14} aria-hidden />
        </button>
        <span className="small" data-testid="pager-page">
          Page {currentPage + 1} of {totalPages}
        </span>
        <button type="button" className="icon-button" aria-label="Next page" disabled={b.atEnd} onClick={() => onPageChange(currentPage + 1)}>
          <ChevronRight size={14} aria-hidden />
        </button>
        <button type="button" className="icon-button" aria-label="Last page" disabled={b.atEnd} onClick={() => onPageChange(totalPages - 1)}>
          <ChevronsRight size={14} aria-hidden />
        </button>
      </span>
    </nav>
  );
}
