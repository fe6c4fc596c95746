import * as Menu from "@radix-ui/react-dropdown-menu";
import { ChevronDown } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { ActionModal, useBusyAction } from "../../../controls/action-dialog";
import { usePagedItems } from "../../../controls/pager";
import { call, errorText } from "../../../shell";
import type { CosmeticImportPreview } from "../../../shell/contract";
import { RemoveCell, WL_PAGE_SIZE, WlTable } from "./IdListCard";
import { fetchFailureText, parseCosmetic, writeCosmetic, type CosmeticListEntry } from "./whitelist-model";
import { counted } from "../../../controls/counted";

export type ImportPreview = CosmeticImportPreview;
type Official = "pve" | "pvp";
const OFFICIAL_NAME: Record<Official, string> = { pve: "PvE", pvp: "PvP" };
const SHOWN_NEW = 50;

function ImportDialog({ source, preview, onClose, onImport }: { source: Official; preview: ImportPreview; onClose: () => void; onImport: () => Promise<void> }) {
  const [busy, runBusy] = useBusyAction();
  const n = preview.entries_to_add.length;
  const run = () => runBusy(onImport);
  return (
    <ActionModal
      busy={busy}
      onClose={onClose}
      title={`Import Official ${OFFICIAL_NAME[source]} Cosmetic Whitelist`}
      description="Review the changes before importing."
      footer={
        <>
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button primary" disabled={busy || n === 0} onClick={() => void run()}>
            {busy ? "Importing..." : `Import ${counted(n, "entry", "entries")}`}
          </button>
        </>
      }
    >
      <dl className="wl-import-stats">
        <dt>Official entries</dt>
        <dd>{preview.official_total}</dd>
        <dt>Current entries</dt>
        <dd>{preview.current_total}</dd>
        <dt>New entries to add</dt>
        <dd data-testid="wl-import-new">+{n}</dd>
        <dt>Already existing (skipped)</dt>
        <dd>{preview.skipped_count}</dd>
      </dl>
      {n === 0 ? (
        <p className="small">All official cosmetic mods are already in your whitelist. Nothing to import.</p>
      ) : (
        <table className="wl-table">
          <thead>
            <tr>
              <th scope="col">New Mod IDs to add</th>
            </tr>
          </thead>
          <tbody>
            {preview.entries_to_add.slice(0, SHOWN_NEW).map((e) => (
              <tr key={e.mod_id}>
                <td className="wl-id">{e.mod_id}</td>
              </tr>
            ))}
            {n > SHOWN_NEW && (
              <tr>
                <td className="muted">... and {n - SHOWN_NEW} more</td>
              </tr>
            )}
          </tbody>
        </table>
      )}
      <p className="muted small">Existing entries will not be removed or modified. Only new mod IDs will be added.</p>
    </ActionModal>
  );
}

export interface CosmeticWhitelistEditorProps {
  text: string;
  onChange: (text: string) => void;
  disabled?: boolean;
  loading?: boolean;
}

const FLAG_HINTS = {
  dynamic: "EnableDynamicDownload - Allow dynamic downloading of cosmetic content",
  nonData: "AllowNonDataOnly - Allow non-data-only cosmetic mods",
};

export function CosmeticWhitelistEditor({ text, onChange, disabled, loading }: CosmeticWhitelistEditorProps) {
  const entries = useMemo(() => parseCosmetic(text), [text]);
  const [modId, setModId] = useState("");
  const [dynamic, setDynamic] = useState(true);
  const [nonData, setNonData] = useState(true);
  const [search, setSearch] = useState("");
  const [importing, setImporting] = useState<{ source: Official; preview: ImportPreview } | null>(null);
  const shown = useMemo(() => (search.trim() === "" ? entries : entries.filter((e) => e.modId.includes(search.trim()))), [entries, search]);
  const paged = usePagedItems(shown, WL_PAGE_SIZE, `${search}\u0000${text}`);
  const write = (next: CosmeticListEntry[]) => onChange(writeCosmetic(next));

  const add = () => {
    const id = modId.trim();
    if (id === "") return;
    if (entries.some((e) => e.modId === id)) {
      toast.error("This Mod ID already exists in the list");
      return;
    }
    write([...entries, { modId: id, dynamic, nonData }]);
    setModId("");
  };
  const fetchOfficial = async (source: Official) => {
    try {
      const preview = await call("fetch_official_cosmetic_whitelist", { source, currentContent: text });
      setImporting({ source, preview });
    } catch (e) {
      toast.error(fetchFailureText(errorText(e)));
    }
  };
  const importNow = async () => {
    if (!importing) return;
    try {
      const merged = await call("merge_official_cosmetic_whitelist", { entriesToAdd: importing.preview.entries_to_add, currentContent: text });
      onChange(merged);
      toast.success(`Successfully imported ${importing.preview.entries_to_add.length} cosmetic mods`);
      setImporting(null);
    } catch (e) {
      toast.error(`Failed to import: ${errorText(e)}`);
    }
  };
  const flag = (e: CosmeticListEntry, which: "dynamic" | "nonData") => (
    <input
      type="checkbox"
      aria-label={`${which === "dynamic" ? "Dynamic" : "Non-Data"} for ${e.modId}`}
      checked={e[which]}
      disabled={disabled}
      onChange={() => write(entries.map((x) => (x === e ? { ...x, [which]: !x[which] } : x)))}
    />
  );

  return (
    <div className="wl-cosmetic">
      <div className="wl-row">
        <input
          type="text"
          inputMode="numeric"
          className="input"
          aria-label="Mod ID"
          placeholder="e.g., 968851"
          value={modId}
          disabled={disabled}
          onChange={(e) => setModId(e.target.value.replace(/\D/g, ""))}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
        />
        <label className="wl-toggle" title={FLAG_HINTS.dynamic}>
          <input type="checkbox" checked={dynamic} disabled={disabled} onChange={(e) => setDynamic(e.target.checked)} />
          Dynamic
        </label>
        <label className="wl-toggle" title={FLAG_HINTS.nonData}>
          <input type="checkbox" checked={nonData} disabled={disabled} onChange={(e) => setNonData(e.target.checked)} />
          Non-Data
        </label>
        <button type="button" className="button" disabled={disabled} onClick={add}>
          Add
        </button>
        <Menu.Root modal={false}>
          <Menu.Trigger className="button" disabled={disabled}>
            Import <ChevronDown size={12} aria-hidden />
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content className="menu-content" align="end" sideOffset={4}>
              <Menu.Item className="menu-item" onSelect={() => void fetchOfficial("pve")}>
                Official PvE
              </Menu.Item>
              <Menu.Item className="menu-item" onSelect={() => void fetchOfficial("pvp")}>
                Official PvP
              </Menu.Item>
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
        <input type="search" className="input wl-search" aria-label="Search mod IDs" placeholder="Search..." value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <WlTable
        head={
          <>
            <th scope="col">Mod ID</th>
            <th scope="col" className="wl-narrow" title={FLAG_HINTS.dynamic}>
              Dynamic
            </th>
            <th scope="col" className="wl-narrow" title={FLAG_HINTS.nonData}>
              Non-Data
            </th>
          </>
        }
        columns={4}
        loading={loading}
        empty={paged.pageItems.length === 0 ? (search.trim() !== "" ? "No matching mods" : "No cosmetic mods whitelisted") : null}
        total={shown.length}
        paged={paged}
      >
        {paged.pageItems.map((e, i) => (
          <tr key={`${e.modId}-${i}`}>
            <td className="wl-id">{e.modId}</td>
            <td className="wl-narrow">{flag(e, "dynamic")}</td>
            <td className="wl-narrow">{flag(e, "nonData")}</td>
            <RemoveCell label={`Remove ${e.modId}`} disabled={disabled} onRemove={() => write(entries.filter((x) => x !== e))} />
          </tr>
        ))}
      </WlTable>
      {importing && <ImportDialog source={importing.source} preview={importing.preview} onClose={() => setImporting(null)} onImport={importNow} />}
    </div>
  );
}
