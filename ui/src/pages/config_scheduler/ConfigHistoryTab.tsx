import { CalendarRange, Check, Copy, Download, RefreshCw, Trash2 } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { copyText, useCopiedMark } from "../../controls/clipboard";
import { BusyButton, ConfirmDialog } from "../../controls/ConfirmDialog";
import { ActionModal, useBusyAction } from "../../controls/action-dialog";
import { usePagedItems } from "../../controls/pager";
import { call, errorText, saveFileDialog, type ArgsOf } from "../../shell";
import type { InstalledServer } from "../../services/installed-servers";
import { DateRangePicker, historyRangeLabel, type DayRange } from "../../controls/DateRangePicker";
import { HISTORY_FORMATS, sameEntries, type HistoryFormat } from "../../controls/history-lists";
import { HintRadios } from "../../controls/HintRadios";
import {
  HISTORY_FIELDS,
  cut,
  entriesText,
  exportRecord,
  fileName,
  filterHistory,
  historyExportName,
  historyTarget,
  historyTargets,
  type HistoryEntry,
} from "./change-rules";
import { ChangesTable, ConfigTypeOptions } from "./parts";

const PAGE = 15;
const REFRESH_MS = 30_000;
const ACTIONS: Record<string, [string, string]> = { applied: ["Applied", "cfg-green"], reverted: ["Reverted", ""], failed: ["Failed", "cfg-red"] };

function ExportHistoryDialog({ entries, names, onClose }: { entries: readonly HistoryEntry[]; names: ReadonlyMap<string, string>; onClose: () => void }) {
  const [format, setFormat] = useState<HistoryFormat>("json");
  const [busy, runBusy] = useBusyAction();
  const run = () =>
    runBusy(async () => {
      try {
        const path = await saveFileDialog({ defaultPath: historyExportName(new Date(), format), filters: [{ name: format.toUpperCase(), extensions: [format] }] });
        if (!path) return;
        const data = entries.map((e) => exportRecord(e, names, true));
        const request = { file_path: path, format, data, ...(format === "csv" ? { csv_headers: [...HISTORY_FIELDS], csv_fields: [...HISTORY_FIELDS] } : {}) } satisfies ArgsOf<"export_data_to_file">["request"];
        const written = await call("export_data_to_file", { request });
        if (written?.success === true) {
          toast.success(`History exported successfully to ${path}`);
          onClose();
        } else toast.error("Failed to export history");
      } catch (e) {
        toast.error(`Failed to export history: ${errorText(e) || "Unknown error"}`);
      }
    });
  return (
    <ActionModal
      busy={busy}
      onClose={onClose}
      title="Export Config Scheduler History"
      description={`Export ${entriesText(entries.length)} to a file. Choose your preferred format:`}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label="Export & Save" busyLabel="Exporting..." onClick={() => void run()} />
        </>
      }
    >
      <HintRadios label="Export format" caption="Format" name="cfg-history-format" className="rcon-formats" value={format} disabled={busy} options={HISTORY_FORMATS} onChange={setFormat} />
    </ActionModal>
  );
}

// One row; memoised so a refresh that keeps the entries redraws nothing.
const HistoryRow = memo(function HistoryRow({ e, target, copied, onCopy }: { e: HistoryEntry; target: string; copied: boolean; onCopy: (e: HistoryEntry) => void }) {
  const [label, tone] = ACTIONS[e.action] ?? [e.action, ""];
  return (
    <tr data-testid="history-row">
      <td>
        <span className={`badge ${tone}`}>{label}</span>
      </td>
      <td>{e.scheduled_change_name}</td>
      <td>{target}</td>
      <td>{fileName(e.config_type)}</td>
      <td className="mono">
        {e.section ? `[${e.section}] ` : ""}
        {e.key}
      </td>
      <td className="mono">
        {e.action === "failed" ? (
          <span className="cfg-bad" title={e.error_message || "Unknown error"} tabIndex={0}>
            Error
          </span>
        ) : (
          <>
            {e.old_value != null && <span className="cfg-block cfg-old">- {cut(e.old_value)}</span>}
            {e.new_value != null && <span className="cfg-block cfg-new">+ {cut(e.new_value)}</span>}
          </>
        )}
      </td>
      <td>{new Date(e.timestamp * 1000).toLocaleString()}</td>
      <td>
        <button type="button" className="icon-button" aria-label="Copy entry" title="Copy" onClick={() => onCopy(e)}>
          {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
        </button>
      </td>
    </tr>
  );
});

export function ConfigHistoryTab({ profiles }: { profiles: readonly InstalledServer[] }) {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [action, setAction] = useState("all");
  const [type, setType] = useState("all");
  const [target, setTarget] = useState("all");
  const [range, setRange] = useState<DayRange>({ first: null, last: null });
  const [dialog, setDialog] = useState<"clear" | "export" | null>(null);
  const [copied, markCopied] = useCopiedMark();
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const list = await call("get_config_scheduler_history", { limit: 1000, offset: 0 });
      setEntries((old) => (sameEntries(old, list) ? old : list));
    } catch (e) {
      toast.error("Failed to load history", { description: errorText(e) });
    } finally {
      setLoading(false);
    }
  }, []);
  useEffect(() => {
    void load();
    const t = setInterval(() => void load(), REFRESH_MS);
    return () => clearInterval(t);
  }, [load]);

  const filters = { search, action, type, target, range };
  const shown = useMemo(() => filterHistory(entries, { search, action, type, target, range }, names), [entries, search, action, type, target, range, names]);
  const targets = useMemo(() => historyTargets(entries, names), [entries, names]);
  const paged = usePagedItems(shown, PAGE, JSON.stringify(filters));

  const copy = useCallback(
    async (e: HistoryEntry) => {
      try {
        await copyText(JSON.stringify(exportRecord(e, names, false), null, 2));
        toast.success("Copied to clipboard");
        markCopied(e.id);
      } catch {
        toast.error("Failed to copy to clipboard");
      }
    },
    [names, markCopied],
  );
  const clear = async () => {
    try {
      await call("delete_old_config_scheduler_history", { days: 0 });
      setEntries([]);
      toast.success("History cleared successfully");
    } catch (e) {
      toast.error("Failed to clear history", { description: errorText(e) });
    }
  };

  return (
    <section className="rcon-card cfg-card" data-testid="config-history-tab">
      <div className="cfg-card-head">
        <h2 className="card-title">Config Change History</h2>
        <button type="button" className="button button-ghost" onClick={() => void load()} disabled={loading}>
          <RefreshCw size={14} className={loading ? "spin" : ""} aria-hidden /> Refresh
        </button>
      </div>
      <div className="cfg-filters">
        <input className="input" aria-label="Search history" placeholder="Search by name, key, value..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <select className="input" aria-label="Action filter" value={action} onChange={(e) => setAction(e.target.value)}>
          <option value="all">All Actions</option>
          <option value="applied">Applied</option>
          <option value="reverted">Reverted</option>
          <option value="failed">Failed</option>
        </select>
        <select className="input" aria-label="History config type filter" value={type} onChange={(e) => setType(e.target.value)}>
          <option value="all">All Config Types</option>
          <ConfigTypeOptions />
        </select>
        <select className="input" aria-label="Target filter" value={target} onChange={(e) => setTarget(e.target.value)}>
          <option value="all">All Targets</option>
          {targets.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
        <DateRangePicker value={range} onChange={setRange} label={historyRangeLabel(range)} icon={<CalendarRange size={14} aria-hidden />} />
        <button type="button" className="button button-ghost" disabled={entries.length === 0} onClick={() => setDialog("export")}>
          <Download size={14} aria-hidden /> Export
        </button>
        <button type="button" className="button button-ghost" disabled={entries.length === 0} onClick={() => setDialog("clear")}>
          <Trash2 size={14} aria-hidden /> Clear
        </button>
      </div>
      <ChangesTable testId="config-history-table" headers={["Action", "Change Name", "Target", "Config", "Key", "Value Change", "Timestamp", "Actions"]} empty={paged.pageItems.length === 0 ? (entries.length === 0 ? "No history yet. Config changes will appear here when applied." : "No entries match your filters.") : null} total={shown.length} pageSize={PAGE} paged={paged}>
        {paged.pageItems.map((e) => <HistoryRow key={e.id} e={e} target={historyTarget(e.profile_uuid, names)} copied={copied === e.id} onCopy={copy} />)}
      </ChangesTable>
      {dialog === "export" && <ExportHistoryDialog entries={entries} names={names} onClose={() => setDialog(null)} />}
      <ConfirmDialog
        open={dialog === "clear"}
        onOpenChange={(o) => !o && setDialog(null)}
        title="Clear Config Scheduler History"
        description={`Are you sure you want to clear all config scheduler history? This will permanently delete ${entriesText(entries.length)}.`}
        actionLabel="Clear History"
        destructive
        onConfirm={clear}
      >
        <p className="cfg-bad small">Warning: This action cannot be undone.</p>
      </ConfirmDialog>
    </section>
  );
}
