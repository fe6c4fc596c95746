import { Check, ChevronDown, ChevronRight, RefreshCw, X } from "lucide-react";
import { useState } from "react";
import { Markdown } from "../../../controls/Markdown";
import { StatusDot, statusLabel } from "../StatusDot";
import { isBlocked, resultSummary, toggled, type BridgeRelease, type BridgeServer, type BridgeUpdateResult } from "./bridge-rules";
import "../plugins.css";
import "./bridge-update.css";

// A server to choose for the bridge update: its version, its state, whether it updates by hot-reload,
// and no check box while it is between states.
export function BridgeServerItem({ server: s, testId, selected, onChange }: { server: BridgeServer; testId: string; selected: ReadonlySet<string>; onChange: (next: ReadonlySet<string>) => void }) {
  const blocked = isBlocked(s);
  return (
    <li className={`plugin-server${blocked ? " bridge-blocked" : ""}`} data-testid={testId}>
      <label>
        <input type="checkbox" disabled={blocked} checked={selected.has(s.profile_uuid)} onChange={(e) => onChange(toggled(selected, s.profile_uuid, e.target.checked))} />
        <span className="plugin-server-name">{s.profile_name}</span>
      </label>
      <span className="small muted">{s.plugin_version}</span>
      <StatusDot status={s.server_status} />
      {s.server_status === "Online" && <span className="badge badge-green">Hot-reload</span>}
      {blocked && <span className="badge badge-red">Blocked</span>}
    </li>
  );
}

// The release, its notes and the outdated servers to choose from, with the notes on what an
// update of the chosen ones will do.
export function BridgeUpdateList({
  release,
  servers,
  selected,
  onChange,
  onRefresh,
  refreshing,
}: {
  release: BridgeRelease | null;
  servers: readonly BridgeServer[];
  selected: ReadonlySet<string>;
  onChange: (next: ReadonlySet<string>) => void;
  onRefresh?: () => void;
  refreshing?: boolean;
}) {
  const [notesOpen, setNotesOpen] = useState(false);
  const open = servers.filter((s) => !isBlocked(s));
  const allChosen = open.length > 0 && open.every((s) => selected.has(s.profile_uuid));
  const chosen = servers.filter((s) => selected.has(s.profile_uuid));
  const blockedChosen = chosen.filter(isBlocked);
  const notes = release?.body?.trim();
  return (
    <div className="bridge-update">
      {release && (
        <p>
          <span className="plugin-section-title">Latest version:</span> <span data-testid="bridge-latest">{release.tag_name}</span>
        </p>
      )}
      {notes && (
        <section className="plugin-section">
          <button type="button" className="plugin-disclosure" aria-expanded={notesOpen} onClick={() => setNotesOpen(!notesOpen)}>
            {notesOpen ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />} Release Notes
          </button>
          {notesOpen && (
            <div className="bridge-notes" data-testid="bridge-notes">
              <Markdown source={notes} />
            </div>
          )}
        </section>
      )}
      <section className="plugin-section" aria-label="Outdated Servers">
        <div className="plugin-row plugin-row-between">
          <h3 className="plugin-section-title">Outdated Servers</h3>
          <span className="plugin-row">
            {servers.length > 1 && (
              <button
                type="button"
                className="button button-ghost button-small"
                disabled={open.length === 0}
                onClick={() => onChange(allChosen ? new Set() : new Set(open.map((s) => s.profile_uuid)))}
              >
                {allChosen ? "Deselect All" : "Select All"}
              </button>
            )}
            {onRefresh && (
              <button type="button" className="button button-ghost button-small" disabled={refreshing} onClick={onRefresh}>
                <RefreshCw size={14} aria-hidden className={refreshing ? "spin" : undefined} /> Refresh
              </button>
            )}
          </span>
        </div>
        <ul className="plugin-server-list">
          {servers.map((s) => (
            <BridgeServerItem key={s.profile_uuid} server={s} testId="bridge-server" selected={selected} onChange={onChange} />
          ))}
        </ul>
      </section>
      {chosen.some((s) => s.server_status === "Online") && (
        <div className="plugin-note-blue small">
          Running servers will be updated using <code>.arkapi</code> hot-reload. DLL files are renamed to <code>.dll.arkapi</code> and changes apply on next server
          restart.
        </div>
      )}
      {blockedChosen.length > 0 && (
        <div className="plugin-note-red small" role="alert">
          Some servers are in transitional states and cannot be updated: {blockedChosen.map((s) => `${s.profile_name} (${statusLabel(s.server_status)})`).join(", ")}
        </div>
      )}
    </div>
  );
}

// Each server's outcome of one update, with the back end's reason for a failure.
export function BridgeUpdateResults({ results }: { results: readonly BridgeUpdateResult[] }) {
  const { headline, counts, failed } = resultSummary(results);
  return (
    <div className="bridge-update" data-testid="bridge-results">
      <div className={`plugin-headline${failed > 0 ? " failed" : ""}`} role="status">
        <p className="plugin-section-title">{headline}</p>
        <p className="small">{counts}</p>
      </div>
      <ul className="plugin-server-list">
        {results.map((r) => (
          <li key={r.profile_uuid} className="plugin-server" data-testid="bridge-result">
            {r.success ? <Check size={14} aria-label="Updated" className="bridge-ok" /> : <X size={14} aria-label="Failed" className="bridge-failed" />}
            <span className="plugin-server-name">{r.profile_name}</span>
            {r.success ? r.used_arkapi_extension && <span className="small muted">Hot-reload — restart to apply</span> : <span className="small bridge-error">{r.error || "Unknown error"}</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}
