import { useState } from "react";
import { toast } from "sonner";
import { notifyError, notifySuccess } from "../../controls/toast";
import { call, saveFileDialog } from "../../shell";
import { FormatExportDialog } from "./parts";
import { CSV_FIELDS, CSV_HEADERS, EXPORT_FORMATS, exportFileName, exportRecords, exportText, type ConsoleEntry, type ExportFormat } from "./console-rules";

// Writes the entries in the chosen format where the operator says; a cancelled save writes
// nothing and says nothing.
export async function exportEntries(entries: readonly ConsoleEntry[], serverName: string, format: ExportFormat, now: Date): Promise<string | null> {
  const [label] = EXPORT_FORMATS.find((f) => f[1] === format) ?? EXPORT_FORMATS[0];
  const path = await saveFileDialog({ defaultPath: exportFileName(serverName, now, format), filters: [{ name: label, extensions: [format] }] });
  if (!path) return null;
  if (format === "txt") {
    await call("export_content_to_file", { request: { file_path: path, content: exportText(entries) } });
  } else {
    const data = exportRecords(entries, serverName);
    await call("export_data_to_file", {
      request: format === "csv" ? { file_path: path, format, data, csv_headers: CSV_HEADERS, csv_fields: CSV_FIELDS } : { file_path: path, format, data },
    });
  }
  return path;
}

export function ExportLogsDialog({ entries, serverName, onClose }: { entries: readonly ConsoleEntry[]; serverName: string; onClose: () => void }) {
  const [format, setFormat] = useState<ExportFormat>("txt");
  const [busy, setBusy] = useState(false);
  const run = async () => {
    if (entries.length === 0) {
      toast.error("No logs to export");
      return;
    }
    setBusy(true);
    try {
      const path = await exportEntries(entries, serverName, format, new Date());
      if (path === null) return;
      notifySuccess("Logs exported successfully", `Saved to ${path}`);
      onClose();
    } catch (e) {
      notifyError("export logs", e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormatExportDialog
      title="Export Logs"
      description={`Choose a format to export ${entries.length} log entries from ${serverName}`}
      actionLabel="Export"
      busy={busy}
      onClose={onClose}
      onExport={() => void run()}
      formats={{
        label: "Export Format",
        caption: "Export Format:",
        name: "export-format",
        value: format,
        options: EXPORT_FORMATS.map(([label, value, hint]) => [value, label, hint] as const),
        onChange: setFormat,
      }}
    />
  );
}
