import { PagedTable, type PagedTableProps } from "../../controls/table-parts";
import { CONFIG_TYPES } from "./change-rules";

// The three files as options of a select, after whatever the select puts first.
export function ConfigTypeOptions() {
  return (
    <>
      {CONFIG_TYPES.map(([v, l]) => (
        <option key={v} value={v}>
          {l}
        </option>
      ))}
    </>
  );
}

// A table of the page, with its pager once the list is longer than a page.
export function ChangesTable(props: PagedTableProps) {
  return <PagedTable {...props} wrapClass="cfg-table-wrap" tableClass="table cfg-table" emptyClass="muted cfg-empty" />;
}
