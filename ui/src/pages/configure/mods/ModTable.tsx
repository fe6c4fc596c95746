import * as Menu from "@radix-ui/react-dropdown-menu";
import { ArrowDown, ArrowUp, Loader2, MoreVertical } from "lucide-react";
import { useState } from "react";
import { LIST_LABEL, other, sizeText, type ModListKind, type ModRow } from "./mod-lists";

export interface ModRowActions {
  kind: ModListKind;
  moving: ReadonlySet<string>;
  leaving: string | null;
  refreshOffered: boolean;
  refreshing: ReadonlySet<string>;
  copyBlocked: string | null;
  deletionOffered: boolean;
  deletionBlocked: string | null;
  onMove: (row: ModRow) => void;
  onShift: (row: ModRow, direction: -1 | 1) => void;
  onDev: (row: ModRow, dev: boolean) => void;
  onRefresh: (row: ModRow) => void;
  onCopy: (row: ModRow) => void;
  onOpenPage: (row: ModRow) => void;
  onRemove: (row: ModRow) => void;
  onDeleteFiles: (row: ModRow) => void;
}

function Thumbnail({ url }: { url: string }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) return <span className="mod-thumb mod-thumb-empty" aria-hidden="true" />;
  return <img className="mod-thumb" src={url} alt="" onError={() => setFailed(true)} />;
}

function lastUpdatedText(v: string): string {
  const d = new Date(v);
  return v && !Number.isNaN(d.getTime()) ? d.toLocaleDateString() : "";
}

function RowMenu({ row, a }: { row: ModRow; a: ModRowActions }) {
  const busy = a.refreshing.has(row.mod_id);
  return (
    <Menu.Root>
      <Menu.Trigger className="button button-ghost button-icon" aria-label="More actions">
        <MoreVertical size={14} />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu" align="end" sideOffset={4}>
          {a.refreshOffered && (
            <Menu.Item className="menu-item" disabled={busy} onSelect={() => a.onRefresh(row)}>
              {busy && <Loader2 size={12} className="spin" />} Refresh mod data
            </Menu.Item>
          )}
          <Menu.Item className="menu-item" disabled={a.copyBlocked !== null} title={a.copyBlocked ?? undefined} onSelect={() => a.onCopy(row)}>
            Copy to other profiles
            {a.copyBlocked && <span className="muted small mod-menu-hint">{a.copyBlocked}</span>}
          </Menu.Item>
          {row.website_url && (
            <Menu.Item className="menu-item" onSelect={() => a.onOpenPage(row)}>
              Open mod page
            </Menu.Item>
          )}
          <Menu.Separator className="menu-separator" />
          <Menu.Item className="menu-item text-red" onSelect={() => a.onRemove(row)}>
            Remove mod
          </Menu.Item>
          {a.deletionOffered && (
            <Menu.Item className="menu-item text-red" disabled={a.deletionBlocked !== null} title={a.deletionBlocked ?? undefined} onSelect={() => a.onDeleteFiles(row)}>
              Delete mod files
              {a.deletionBlocked && <span className="muted small mod-menu-hint">{a.deletionBlocked}</span>}
            </Menu.Item>
          )}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

// One list's mods, each row with its move, order, "-dev" and menu controls.
export function ModTable({ rows, actions }: { rows: ModRow[]; actions: ModRowActions }) {
  const a = actions;
  const moveLabel = `Make ${LIST_LABEL[other(a.kind)]}`;
  return (
    <div className="mod-table-wrap">
      <table className="table mod-table" aria-label={`${LIST_LABEL[a.kind]} mods`}>
        <thead>
          <tr>
            <th scope="col">Icon</th>
            <th scope="col">Mod</th>
            <th scope="col">ID</th>
            <th scope="col">Size</th>
            <th scope="col">Last Updated</th>
            <th scope="col">Dev</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => (
            <tr key={row.mod_id} data-testid={`mod-row-${row.mod_id}`} className={a.leaving === row.mod_id ? "mod-row-leaving" : undefined}>
              <td>
                <Thumbnail url={row.thumbnail_url} />
              </td>
              <td className="mod-name" title={row.description ?? undefined}>
                {row.name}
              </td>
              <td className="mono">{row.mod_id}</td>
              <td>{sizeText(row.file_size_on_disk)}</td>
              <td>{lastUpdatedText(row.last_updated)}</td>
              <td>
                <input type="checkbox" checked={row.is_dev} title="Toggle -dev suffix" aria-label={`Toggle -dev suffix of ${row.name}`} onChange={(e) => a.onDev(row, e.target.checked)} />
              </td>
              <td>
                <div className="mod-actions">
                <button className="button button-ghost button-small" disabled={a.moving.has(row.mod_id)} onClick={() => a.onMove(row)}>
                  {moveLabel}
                </button>
                <button className="button button-ghost button-icon" aria-label="Move up" title="Move up" disabled={i === 0} onClick={() => a.onShift(row, -1)}>
                  <ArrowUp size={14} />
                </button>
                <button className="button button-ghost button-icon" aria-label="Move down" title="Move down" disabled={i === rows.length - 1} onClick={() => a.onShift(row, 1)}>
                  <ArrowDown size={14} />
                </button>
                <RowMenu row={row} a={a} />
                </div>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
