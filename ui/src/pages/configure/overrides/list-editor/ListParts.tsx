// The shared pieces of the list editors: filter box, paste, copy and reset dialogs, the export,
// the key footer and the windowed table body.
import { Check, ClipboardPaste, Copy, RotateCcw, Search, Trash2 } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { copyText } from "../../../../controls/clipboard";
import { ConfirmDialog } from "../../../../controls/ConfirmDialog";
import { Modal } from "../../../../controls/Modal";
import { toast } from "sonner";
import { useLineWindow } from "../../../../controls/line-window";
import { call, errorText } from "../../../../shell";
import { saveFileDialog } from "../../../../shell/dialog";
import { footerText, resetText } from "./rows";
import { useFirstMoments, useFlash } from "./useListEditor";

export function FilterBox({ value, onChange, placeholder }: { value: string; onChange: (v: string) => void; placeholder: string }) {
  return (
    <div className="override-filter">
      <Search size={14} aria-hidden="true" />
      <input className="input" type="search" aria-label={placeholder} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export function KeyFooter({ keys }: { keys: readonly string[] }) {
  return <p className="override-footer muted">{footerText(keys)}</p>;
}

// The paste dialog: the text stays until applied; "Apply" hands it over and, when the caller
// reports that something was taken, closes and empties it.
export function PasteDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  placeholder: string;
  tip?: ReactNode;
  applyLabel?: string;
  onApply: (text: string) => boolean;
}) {
  const [text, setText] = useState("");
  const apply = () => {
    if (text.trim() === "") {
      props.onOpenChange(false);
      return;
    }
    if (props.onApply(text)) {
      setText("");
      props.onOpenChange(false);
    }
  };
  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title={props.title}
      className="override-dialog"
      footer={
        <>
          <button className="button button-ghost" onClick={() => props.onOpenChange(false)}>
            Cancel
          </button>
          <button className="button" onClick={apply}>
            {props.applyLabel ?? "Apply"}
          </button>
        </>
      }
    >
      <textarea className="input override-paste-text" aria-label={props.title} placeholder={props.placeholder} value={text} rows={10} onChange={(e) => setText(e.target.value)} />
      {props.tip && <p className="muted override-tip">{props.tip}</p>}
    </Modal>
  );
}

export type CopyScope = "selected" | "choose" | "all";

export interface ExportSpec {
  // The name in the notifications ("crafting cost overrides") and the proposed file.
  name: string;
  fileName: string;
}

// "Export & Save": the lines to a text file the operator chooses.
export async function exportLines(spec: ExportSpec, lines: readonly string[]): Promise<void> {
  try {
    const path = await saveFileDialog({ title: `Export ${spec.name}`, defaultPath: spec.fileName, filters: [{ name: "Text Files", extensions: ["txt"] }] });
    if (!path) return;
    const reply = await call("export_content_to_file", { request: { file_path: path, content: lines.join("\n") } });
    if (reply?.success) toast.success(`${spec.name[0].toUpperCase()}${spec.name.slice(1)} exported successfully to ${path}`);
    else toast.error(`Failed to export ${spec.name}`);
  } catch (e) {
    toast.error(`Failed to export ${spec.name}: ${errorText(e) || "Unknown error"}`);
  }
}

// The copy dialog: a scope, a preview of the complete lines and the copy itself.
export function CopyDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  // One label per row, for the checklist.
  labels: readonly string[];
  selected: number | null;
  scopes: readonly CopyScope[];
  // The lines of the rows given by position, in table order.
  linesOf: (indexes: readonly number[]) => string[];
  previewLimit: number;
  // Without it the dialog offers no export.
  exportSpec?: ExportSpec;
  onCopied: () => void;
  // With it, a copy of nothing is not refused by a disabled button but warned of: title, detail.
  emptyWarning?: readonly [string, string];
  children?: ReactNode;
}) {
  const canSelected = props.scopes.includes("selected") && props.selected !== null;
  const [scope, setScope] = useState<CopyScope>(canSelected ? "selected" : "all");
  const [chosen, setChosen] = useState<ReadonlySet<number>>(new Set());
  const [chooseFilter, setChooseFilter] = useState("");
  const [showAll, setShowAll] = useState(false);
  const count = props.labels.length;
  const indexes = useMemo(() => {
    if (scope === "selected") return props.selected === null ? [] : [props.selected];
    if (scope === "choose") return [...chosen].sort((a, b) => a - b);
    return props.labels.map((_, i) => i);
  }, [scope, chosen, props.selected, props.labels]);
  const lines = props.linesOf(indexes);
  const shown = showAll ? lines : lines.slice(0, props.previewLimit);
  const visible = props.labels.map((label, i) => ({ label, i })).filter(({ label }) => label.toLowerCase().includes(chooseFilter.trim().toLowerCase()));

  const copy = async () => {
    if (lines.length === 0 && props.emptyWarning) {
      toast.warning(props.emptyWarning[0], { description: props.emptyWarning[1] });
      return;
    }
    await copyText(lines.join("\n")).catch(() => undefined);
    props.onOpenChange(false);
    props.onCopied();
  };
  const scopeLabel = (s: CopyScope) => (s === "selected" ? "Selected" : s === "choose" ? "Choose" : `All (${count})`);

  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title={props.title}
      description="Choose the lines to copy to the clipboard."
      className="override-dialog override-copy-dialog"
      footer={
        <>
          <button className="button button-ghost" onClick={() => props.onOpenChange(false)}>
            Close
          </button>
          {props.exportSpec && (
            <button className="button button-ghost" disabled={lines.length === 0} onClick={() => props.exportSpec && void exportLines(props.exportSpec, lines)}>
              Export &amp; Save
            </button>
          )}
          <button className="button" disabled={lines.length === 0 && !props.emptyWarning} onClick={() => void copy()}>
            <Copy size={14} /> Copy {lines.length} {lines.length === 1 ? "line" : "lines"}
          </button>
        </>
      }
    >
      <div className="override-copy-scopes" role="radiogroup" aria-label="Lines to copy">
        {props.scopes.map((s) => (
          <label key={s} className="override-radio">
            <input type="radio" name="copy-scope" checked={scope === s} disabled={s === "selected" && !canSelected} onChange={() => setScope(s)} />
            {scopeLabel(s)}
          </label>
        ))}
      </div>
      {props.children}
      {scope === "choose" && (
        <div className="override-choose">
          <div className="override-choose-bar">
            <FilterBox value={chooseFilter} onChange={setChooseFilter} placeholder="Filter rows" />
            <button className="button button-ghost" onClick={() => setChosen(new Set([...chosen, ...visible.map((v) => v.i)]))}>
              Select All
            </button>
            <button className="button button-ghost" onClick={() => setChosen(new Set())}>
              Clear
            </button>
          </div>
          <ul className="override-choose-list">
            {visible.map(({ label, i }) => (
              <li key={i}>
                <label>
                  <input
                    type="checkbox"
                    checked={chosen.has(i)}
                    onChange={(e) => {
                      const next = new Set(chosen);
                      if (e.target.checked) next.add(i);
                      else next.delete(i);
                      setChosen(next);
                    }}
                  />
                  {label || "(unnamed)"}
                </label>
              </li>
            ))}
          </ul>
        </div>
      )}
      <pre className="override-preview" data-testid="copy-preview" role="region" tabIndex={0} aria-label="Lines to copy">
        {lines.length === 0 ? "Nothing to copy." : shown.join("\n")}
      </pre>
      {lines.length > shown.length && (
        <p className="muted">
          Showing {shown.length} of {lines.length} lines{" "}
          <button className="button button-ghost" onClick={() => setShowAll(true)}>
            Show all
          </button>
        </p>
      )}
    </Modal>
  );
}

// The toolbar's Copy button: opens the dialog and shows "Copied" for a while after a copy.
export function CopyButton({ copied, onClick, disabled }: { copied: boolean; onClick: () => void; disabled?: boolean }) {
  return (
    <button className="button button-ghost" disabled={disabled} onClick={onClick}>
      {copied ? <Check size={14} /> : <Copy size={14} />} {copied ? "Copied" : "Copy"}
    </button>
  );
}

export function PasteButton({ pasted, onClick, label = "Paste" }: { pasted?: boolean; onClick: () => void; label?: string }) {
  return (
    <button className="button button-ghost" onClick={onClick}>
      <ClipboardPaste size={14} /> {pasted ? "Pasted" : label}
    </button>
  );
}

// "Reset All" with its confirmation; disabled while the table is empty.
export function ResetAllButton({ title, count, noun, onReset }: { title: string; count: number; noun: string; onReset: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button className="button button-ghost" disabled={count === 0} onClick={() => setOpen(true)}>
        <RotateCcw size={14} /> Reset All
      </button>
      <ConfirmDialog open={open} onOpenChange={setOpen} title={title} description={resetText(count, noun)} actionLabel="Reset All" destructive onConfirm={onReset} />
    </>
  );
}

// A copy button for one line that shows a check mark for a while.
export function CopyLineButton({ line, label, ms = 700 }: { line: string; label: string; ms?: number }) {
  const [done, flash] = useFlash(ms);
  return (
    <button
      className="button button-ghost icon-button"
      title={label}
      aria-label={label}
      onClick={() =>
        void copyText(line)
          .then(flash)
          .catch(() => undefined)
      }
    >
      {done ? <Check size={14} /> : <Copy size={14} />}
    </button>
  );
}

export const ROW_PX = 36;

// A table body drawing only the rows in view of its scroll box; rows are all `ROW_PX` tall.
export function WindowedRows<T>({ items, columns, header, renderRow, label }: { items: readonly T[]; columns: number; header: ReactNode; renderRow: (item: T) => ReactNode; label: string }) {
  const win = useLineWindow(items.length, { rowPx: ROW_PX, follow: false, overscan: 10 });
  const top = win.first * ROW_PX;
  const bottom = (items.length - win.end) * ROW_PX;
  return (
    <div className="override-table-box" ref={win.ref} onScroll={win.onScroll}>
      <table className="override-table" aria-label={label}>
        <thead>{header}</thead>
        <tbody>
          {top > 0 && (
            <tr aria-hidden="true" style={{ height: top }}>
              <td colSpan={columns} />
            </tr>
          )}
          {items.slice(win.first, win.end).map(renderRow)}
          {bottom > 0 && (
            <tr aria-hidden="true" style={{ height: bottom }}>
              <td colSpan={columns} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}

// A table's place: skeleton rows for the first moments, then the empty text or the rows.
export function ListBody<T>(props: { emptyText: ReactNode; items: readonly T[]; total: number; columns: number; header: ReactNode; renderRow: (item: T) => ReactNode; label: string }) {
  const early = useFirstMoments();
  if (early) return <SkeletonRows />;
  if (props.total === 0) return <p className="muted override-empty">{props.emptyText}</p>;
  return <WindowedRows items={props.items} columns={props.columns} header={props.header} renderRow={props.renderRow} label={props.label} />;
}

export function SkeletonRows({ count = 4 }: { count?: number }) {
  return (
    <div className="override-skeleton" role="status" aria-busy="true" aria-label="Loading">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="override-skeleton-row" />
      ))}
    </div>
  );
}

// The read-only row of a line no parser reads: kept and written back as it is, unless deleted.
export function UnrecognisedCells({ line, columns, onDelete }: { line: string; columns: number; onDelete: () => void }) {
  return (
    <>
      <td colSpan={columns - 1} className="override-unrecognised" title={line}>
        <span className="badge badge-yellow">Unrecognised line</span> <code>{line}</code>
      </td>
      <td className="override-actions">
        <button className="button button-ghost icon-button" aria-label="Delete unrecognised line" title="Delete unrecognised line" onClick={onDelete}>
          <Trash2 size={14} />
        </button>
      </td>
    </>
  );
}
