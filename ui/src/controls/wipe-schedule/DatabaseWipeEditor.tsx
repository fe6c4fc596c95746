import { ChevronDown, ChevronRight, Loader2, Trash2 } from "lucide-react";
import { useId, useState } from "react";
import { toast } from "sonner";
import { SecretField } from "../SecretField";
import { call, errorText } from "../../shell";
import { portOf, tablesBadge, tablesOf, withTable, type DatabaseWipe } from "./wipe-schedule-rules";
import { counted } from "../counted";

export interface DatabaseWipeEditorProps {
  entry: DatabaseWipe;
  position: number;
  onChange: (entry: DatabaseWipe) => void;
  onRemove: () => void;
}

const MISSING = "Please fill in host, user, and database fields";

// One database the wipe drops tables of (or drops whole), with a connection test and a table lookup.
export function DatabaseWipeEditor({ entry, position, onChange, onRemove }: DatabaseWipeEditorProps) {
  const id = useId();
  const [open, setOpen] = useState(true);
  const [testing, setTesting] = useState(false);
  const [fetching, setFetching] = useState(false);
  const [found, setFound] = useState<string[] | null>(null);
  // The tables as typed, so a trailing comma survives while the operator writes the next name.
  const [tablesText, setTablesText] = useState(entry.tables.join(", "));
  const set = (patch: Partial<DatabaseWipe>) => onChange({ ...entry, ...patch });
  const label = entry.name || `Database ${position}`;
  const connection = () => ({ host: entry.host, user: entry.user, password: entry.password, database: entry.database, port: entry.port });
  const ready = () => {
    if (entry.host.trim() && entry.user.trim() && entry.database.trim()) return true;
    toast.error(MISSING);
    return false;
  };
  const test = async () => {
    if (!ready()) return;
    setTesting(true);
    try {
      toast.success(String(await call("test_database_connection", connection())));
    } catch (e) {
      toast.error(`Connection failed: ${errorText(e)}`);
    } finally {
      setTesting(false);
    }
  };
  const fetchTables = async () => {
    if (!ready()) return;
    setFetching(true);
    try {
      const names = (await call("get_database_tables", connection())) ?? [];
      setFound(names);
      toast.success(`Found ${counted(names.length, "table")}`);
    } catch (e) {
      toast.error(`Failed to fetch tables: ${errorText(e)}`);
    } finally {
      setFetching(false);
    }
  };
  const setTables = (text: string) => {
    setTablesText(text);
    set({ tables: tablesOf(text) });
  };
  const field = (suffix: string) => `${id}-${suffix}`;
  const text = (label: string, key: "name" | "host" | "user" | "database", placeholder: string) => (
    <label className="wipe-field">
      <span className="field-label">{label}</span>
      <input className="input" placeholder={placeholder} value={entry[key] ?? ""} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );
  return (
    <div className="wipe-db" data-testid="database-wipe">
      <div className="wipe-db-head">
        <button type="button" role="switch" aria-checked={entry.enabled} aria-label={`Enable ${label}`} className="switch" data-state={entry.enabled ? "checked" : "unchecked"} onClick={() => set({ enabled: !entry.enabled })}>
          <span className="switch-thumb" />
        </button>
        <button type="button" className="wipe-db-toggle" aria-expanded={open} aria-controls={field("body")} onClick={() => setOpen((o) => !o)}>
          {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
          <span className="wipe-db-name">{label}</span>
          <span className="muted small mono">
            {entry.host}:{entry.port}/{entry.database || "not configured"}
          </span>
          <span className={`badge ${entry.drop_entire_database ? "badge-red" : "badge-neutral"}`}>{tablesBadge(entry)}</span>
        </button>
        <button type="button" className="icon-button" aria-label={`Remove ${label}`} title={`Remove ${label}`} onClick={onRemove}>
          <Trash2 size={14} aria-hidden />
        </button>
      </div>
      {open && (
        <div className="wipe-db-body" id={field("body")}>
          <h4 className="wipe-sub">Connection Details</h4>
          <div className="wipe-grid">
            {text("Configuration Name", "name", "e.g., ArkShop Database")}
            {text("Host", "host", "localhost")}
            <label className="wipe-field">
              <span className="field-label">Port</span>
              <input className="input" type="number" value={String(entry.port)} onChange={(e) => set({ port: portOf(e.target.value) })} />
            </label>
            {text("User", "user", "root")}
            <div className="wipe-field">
              <label className="field-label" htmlFor={field("password")}>
                Password
              </label>
              <SecretField id={field("password")} value={entry.password} placeholder="••••••••" showLabel="Show password" hideLabel="Hide password" onChange={(password) => set({ password })} />
            </div>
            {text("Database Name", "database", "arkdb")}
          </div>
          <div className="wipe-row">
            <button type="button" className="button button-ghost" disabled={testing} onClick={() => void test()}>
              {testing && <Loader2 size={14} className="spin" aria-hidden />}
              {testing ? "Testing..." : "Test Connection"}
            </button>
            <button type="button" className="button button-ghost" disabled={fetching} onClick={() => void fetchTables()}>
              {fetching && <Loader2 size={14} className="spin" aria-hidden />}
              {fetching ? "Fetching..." : "Fetch Tables"}
            </button>
          </div>
          <h4 className="wipe-sub">Wipe Configuration</h4>
          <label className="wipe-check">
            <input type="checkbox" checked={entry.drop_entire_database} onChange={(e) => set({ drop_entire_database: e.target.checked })} />
            Drop entire database (WARNING: Deletes ALL data!)
          </label>
          {!entry.drop_entire_database && (
            <>
              <label className="wipe-field">
                <span className="field-label">Tables to Drop</span>
                <textarea className="input" rows={2} placeholder="Enter table names separated by commas (e.g., Players, Tribes, Shops)" value={tablesText} onChange={(e) => setTables(e.target.value)} />
              </label>
              {found && (
                <div className="wipe-tables">
                  <span className="small muted">Available tables (click to add):</span>
                  {found.map((t) => (
                    <button key={t} type="button" className="badge badge-neutral wipe-table-badge" onClick={() => setTables(withTable(tablesText, t))}>
                      {t}
                    </button>
                  ))}
                </div>
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}
