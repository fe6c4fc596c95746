import { CalendarRange, Check, Copy, Download, Trash2, X } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { copyText, useCopiedMark } from "../../controls/clipboard";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { usePagedItems } from "../../controls/pager";
import { call, errorText, saveFileDialog, type ArgsOf } from "../../shell";
import type { InstalledServer } from "../../services/installed-servers";
import { DateRangePicker, historyRangeLabel, type DayRange } from "../../controls/DateRangePicker";
import { HISTORY_FORMATS, type HistoryFormat } from "../../controls/history-lists";
import {
  ALL,
  BROADCAST_ONLY,
  HISTORY_CSV_HEADERS,
  commands,
  copyRecord,
  filterHistory,
  historyExportName,
  historyServerName,
  historyServers,
  historyTypes,
  type HistoryEntry,
  type HistoryFilters,
} from "./list-rules";
import { FormatExportDialog, ListFilter, ListHead, PagedTable } from "./parts";
import { usePolledList } from "./use-polled-list";
import "../../controls/rcon-lists.css";

const PAGE = 10;

function ExportHistoryDialog({ count, onClose }: { count: number; onClose: () => void }) {
  const [format, setFormat] = useState<HistoryFormat>("json");
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      const reply = await call("get_rcon_command_history_for_export", { profileUuid: null });
      if (reply?.success !== true) {
        toast.error("Failed to retrieve command history for export");
        return;
      }
      const label = format.toUpperCase();
      const path = await saveFileDialog({ defaultPath: historyExportName(new Date(), format), filters: [{ name: label, extensions: [format] }] });
      if (!path) {
        onClose();
        return;
      }
      const request = { file_path: path, format, data: reply.data ?? [], ...(format === "csv" ? { csv_headers: HISTORY_CSV_HEADERS } : {}) } satisfies ArgsOf<"export_data_to_file">["request"];
      const written = await call("export_data_to_file", { request });
      if (written?.success === true) toast.success(`Command history exported successfully to ${path}`);
      else toast.error("Failed to export command history");
      onClose();
    } catch (e) {
      toast.error(`Failed to export command history: ${errorText(e) || "Unknown error"}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormatExportDialog
      title="Export Command History"
      description={`Export ${commands(count)} to a file. Choose your preferred format:`}
      actionLabel="Export & Save"
      busy={busy}
      onClose={onClose}
      onExport={() => void run()}
      formats={{ label: "Export format", caption: "Format", name: "history-format", value: format, options: HISTORY_FORMATS, onChange: setFormat }}
    />
  );
}

export function CommandHistoryTab({ profiles }: { profiles: readonly InstalledServer[] }) {
  const [entries, setEntries] = usePolledList("load command history", () =>
    call("get_rcon_command_history", { profileUuid: null, limit: null, offset: 0 }),
  );
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState<HistoryFilters["status"]>("all");
  const [server, setServer] = useState(ALL);
  const [type, setType] = useState(ALL);
  const [range, setRange] = useState<DayRange>({ first: null, last: null });
  const [dialog, setDialog] = useState<"clear" | "export" | null>(null);
  const [copied, markCopied] = useCopiedMark();
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);


  const filters: HistoryFilters = { search, status, server, type, range };
  const shown = useMemo(() => filterHistory(entries, { search, status, server, type, range }, names), [entries, search, status, server, type, range, names]);
  const servers = useMemo(() => historyServers(entries, names), [entries, names]);
  const types = useMemo(() => historyTypes(entries), [entries]);
  const resetKey = JSON.stringify(filters);
  const paged = usePagedItems(shown, PAGE, resetKey);

  const copy = async (e: HistoryEntry) => {
    try {
      await copyText(copyRecord(e, names));
      toast.success("Copied to clipboard");
      markCopied(e.id);
    } catch {
      toast.error("Failed to copy to clipboard");
    }
  };
  const clear = async () => {
    const reply = await call("clear_rcon_command_history", {}).catch(() => null);
    if (reply?.success === true) {
      toast.success("Command history cleared successfully");
      setEntries([]);
    } else toast.error("Failed to clear command history");
  };

  const empty = entries.length === 0;
  return (
    <div className="rcon-card" data-testid="history-tab">
      <ListHead title="Command History" searchLabel="Search history" placeholder="Search commands, responses, servers..." search={search} onSearch={setSearch}>
        <ListFilter
          label="Status filter"
          value={status}
          options={[
            ["all", "All Status"],
            ["success", "Success Only"],
            ["failed", "Failed Only"],
          ]}
          onChange={setStatus}
        />
        <ListFilter label="Server filter" value={server} options={[[ALL, "All Servers"], [BROADCAST_ONLY, "Broadcast Only"], ...servers.map((s) => [s.value, s.label] as const)]} onChange={setServer} />
        <ListFilter label="Type filter" value={type} options={[[ALL, "All Types"], ...types.map((t) => [t, t] as const)]} onChange={setType} />
        <span className={range.first ? "rcon-range-set" : undefined}>
          <DateRangePicker value={range} onChange={setRange} label={historyRangeLabel(range)} icon={<CalendarRange size={14} aria-hidden />} />
        </span>
        {range.first && (
          <button type="button" className="icon-button" title="Clear date filter" aria-label="Clear date filter" onClick={() => setRange({ first: null, last: null })}>
            <X size={14} aria-hidden />
          </button>
        )}
        <button type="button" className="button button-ghost button-small" disabled={empty} onClick={() => setDialog("export")}>
          <Download size={14} aria-hidden /> Export
        </button>
        <button type="button" className="button button-ghost button-small" disabled={empty} onClick={() => setDialog("clear")}>
          <Trash2 size={14} aria-hidden /> Clear
        </button>
      </ListHead>
      <PagedTable testId="history-table" headers={["Status", "Command", "Server", "Type", "Timestamp", "Actions"]} empty={paged.pageItems.length === 0 ? (empty ? "No command history yet. Execute commands to see them here." : "No commands match your search.") : null} total={shown.length} pageSize={PAGE} paged={paged}>
        {paged.pageItems.map((e) => (
          <tr key={e.id} data-testid="history-row">
            <td>
              <span className={`badge ${e.success ? "badge-green" : "badge-red"}`}>{e.success ? "Success" : "Failed"}</span>
            </td>
            <td>
              <code className="rcon-code" title={e.response ? `Response:\n${e.response}` : undefined}>
                {e.command}
              </code>
            </td>
            <td>{e.profile_uuid === null ? <span className="badge badge-blue">Broadcast</span> : historyServerName(e, names)}</td>
            <td>{e.execution_type}</td>
            <td>{new Date(e.timestamp * 1000).toLocaleString()}</td>
            <td>
              <button type="button" className="button button-ghost button-small" onClick={() => void copy(e)}>
                {copied === e.id ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
                {copied === e.id ? "Copied!" : "Copy"}
              </button>
            </td>
          </tr>
        ))}
      </PagedTable>
      <ConfirmDialog
        open={dialog === "clear"}
        onOpenChange={(o) => !o && setDialog(null)}
        title="Clear Command History"
        description={`Are you sure you want to clear all command history? This will permanently delete ${commands(entries.length)} from the database.`}
        actionLabel="Clear History"
        busyLabel="Clearing..."
        destructive
        onConfirm={clear}
      >
        <p className="rcon-warning">Warning: This action cannot be undone. All command history data will be permanently deleted.</p>
      </ConfirmDialog>
      {dialog === "export" && <ExportHistoryDialog count={entries.length} onClose={() => setDialog(null)} />}
    </div>
  );
}
