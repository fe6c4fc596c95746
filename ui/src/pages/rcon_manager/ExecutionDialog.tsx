import { CheckCircle2, Loader2, XCircle } from "lucide-react";
import { useId } from "react";
import { Modal } from "../../controls/Modal";
import type { ResultRow } from "./execute-rules";

export type ExecutionPhase = "confirm" | "running" | "done";

export interface ExecutionDialogProps {
  phase: ExecutionPhase;
  command: string;
  // "This command will run on <n> server(s)." or the pool's line.
  reach: string;
  saveWorld: boolean;
  onSaveWorldChange: (v: boolean) => void;
  rows: readonly ResultRow[];
  onExecute: () => void;
  onClose: () => void;
}

function Mark({ status }: { status: ResultRow["status"] }) {
  if (status === "pending") return <Loader2 size={14} className="spin" aria-label="Pending" />;
  return status === "success" ? (
    <CheckCircle2 size={14} className="rcon-type-green" aria-label="Succeeded" />
  ) : (
    <XCircle size={14} className="rcon-type-red" aria-label="Failed" />
  );
}

// Asks first, then shows each server's reply; it cannot be closed while the run is in progress.
export function ExecutionDialog(p: ExecutionDialogProps) {
  const boxId = useId();
  const allSucceeded = p.rows.length > 0 && p.rows.every((r) => r.status === "success");
  const title =
    p.phase === "confirm" ? (
      "Confirm Execution"
    ) : p.phase === "running" ? (
      "Executing Command..."
    ) : (
      <span className="rcon-title-mark">
        {allSucceeded ? <CheckCircle2 size={16} className="rcon-type-green" aria-hidden /> : <XCircle size={16} className="rcon-type-red" aria-hidden />}
        Execution Complete
      </span>
    );
  const footer =
    p.phase === "confirm" ? (
      <>
        <button type="button" className="button button-ghost" onClick={p.onClose}>
          Cancel
        </button>
        <button type="button" className="button" onClick={p.onExecute}>
          Execute
        </button>
      </>
    ) : (
      <button type="button" className="button" disabled={p.phase !== "done"} onClick={p.onClose}>
        Close
      </button>
    );
  return (
    <Modal open hideClose onOpenChange={(open) => !open && p.phase !== "running" && p.onClose()} title={title} className="modal-wide" footer={footer}>
      <div className="rcon-dialog-part">
        <div>
          <span className="field-label">Command</span>
          <pre className="rcon-command mono" data-testid="execution-command">
            {p.command}
          </pre>
        </div>
        {p.phase === "confirm" ? (
          <>
            <p data-testid="execution-reach">{p.reach}</p>
            <label className="rcon-check" htmlFor={boxId}>
              <input id={boxId} type="checkbox" checked={p.saveWorld} onChange={(e) => p.onSaveWorldChange(e.target.checked)} />
              Save world before executing this command
            </label>
            <p className="muted small">If SaveWorld fails on a target server, the command will not be sent to that server.</p>
          </>
        ) : (
          <div>
            <span className="field-label">
              Results ({p.rows.length} {p.rows.length === 1 ? "entry" : "entries"})
            </span>
            <ul className="rcon-results">
              {p.rows.map((r, i) => (
                <li key={`${r.uuid}-${r.label ?? ""}-${i}`} className="rcon-result" data-testid="result-row" data-status={r.status}>
                  <div className="rcon-result-head">
                    <strong>{r.server}</strong>
                    {r.label && <code className="mono small">{r.label}</code>}
                    <Mark status={r.status} />
                  </div>
                  <pre className="rcon-response mono" tabIndex={0}>
                    {r.response || "(no response)"}
                  </pre>
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </Modal>
  );
}
