import { Loader2 } from "lucide-react";
import { useState } from "react";
import { Modal } from "../../../controls/Modal";
import { errorText } from "../../../shell";
import { deleteAllNotice, LIST_LABEL, type DeleteResult, type ModListKind, type ModRow, type Notice } from "./mod-lists";
import { ProgressBar } from "./ProgressBar";

interface Props {
  kind: ModListKind | null;
  rows: ModRow[];
  // Answers true when files were deleted, false when none were found.
  deleteOne: (row: ModRow) => Promise<boolean>;
  // False when deletion is not permitted now: the run stops before its first mod.
  mayDelete: () => boolean;
  onNotice: (n: Notice) => void;
  onClose: () => void;
}

// One deletion per mod in turn; every answer is kept, and a failed mod never stops the rest.
export async function deleteEach(rows: readonly ModRow[], deleteOne: (row: ModRow) => Promise<boolean>, onStep: (done: number, current: ModRow | null) => void): Promise<DeleteResult[]> {
  const results: DeleteResult[] = [];
  for (const [i, row] of rows.entries()) {
    onStep(i, row);
    try {
      results.push({ mod_id: row.mod_id, name: row.name, kind: (await deleteOne(row)) ? "deleted" : "not found" });
    } catch (e) {
      results.push({ mod_id: row.mod_id, name: row.name, kind: "failed", error: errorText(e) });
    }
  }
  onStep(rows.length, null);
  return results;
}

export function DeleteAllFilesDialog({ kind, rows, deleteOne, mayDelete, onNotice, onClose }: Props) {
  const [phase, setPhase] = useState<"confirm" | "running" | "done">("confirm");
  const [step, setStep] = useState<{ done: number; current: ModRow | null }>({ done: 0, current: null });
  const [results, setResults] = useState<DeleteResult[]>([]);
  const [target, setTarget] = useState<ModRow[]>([]);

  const close = () => {
    setPhase("confirm");
    setResults([]);
    onClose();
  };
  const start = async () => {
    if (!mayDelete()) {
      close();
      return;
    }
    const list = [...rows];
    setTarget(list);
    setPhase("running");
    const r = await deleteEach(list, deleteOne, (done, current) => setStep({ done, current }));
    setResults(r);
    setPhase("done");
    onNotice(deleteAllNotice(r));
  };

  const label = kind ? LIST_LABEL[kind] : "";
  const of = (k: DeleteResult["kind"]) => results.filter((r) => r.kind === k);
  return (
    <Modal
      open={kind !== null}
      onOpenChange={(o) => !o && phase !== "running" && close()}
      hideClose={phase !== "confirm"}
      className="mods-delete-all-dialog"
      title={`Delete All ${label} Mod Files`}
      description={
        phase === "confirm"
          ? `Are you sure you want to permanently delete all ${label.toLowerCase()} mod files from disk? The mods will remain in your configuration but their files will be removed. This action cannot be undone.`
          : undefined
      }
      footer={
        phase === "confirm" ? (
          <>
            <button className="button button-ghost" onClick={close}>
              Cancel
            </button>
            <button className="button button-destructive" onClick={() => void start()}>
              Delete All Files
            </button>
          </>
        ) : (
          <button className="button" disabled={phase === "running"} onClick={close}>
            {phase === "running" ? (
              <>
                <Loader2 size={14} className="spin" /> Deleting...
              </>
            ) : (
              "Close"
            )}
          </button>
        )
      }
    >
      {phase === "running" && (
        <div role="status">
          <p>Deleting mod files...</p>
          <div className="mods-progress-line">
            <span />
            <span>
              {step.done} / {target.length}
            </span>
          </div>
          <ProgressBar done={step.done} total={target.length} label="Deletion progress" />
          {step.current && <p className="small muted">Current: {step.current.name}</p>}
        </div>
      )}
      {phase === "done" && (
        <div className="mods-delete-results" data-testid="delete-all-results">
          <p className="mods-counts">
            <span className="text-green">{of("deleted").length} deleted</span> <span className="muted">{of("not found").length} not found</span>{" "}
            <span className="text-red">{of("failed").length} failed</span>
          </p>
          <ul>
            {results.map((r) => (
              <li key={r.mod_id} className={`mods-delete-${r.kind.replace(" ", "-")}`}>
                {r.name} {r.kind === "not found" ? `(${r.mod_id}) - No files found` : `(${r.mod_id})`}
                {r.kind === "failed" && <span className="text-red"> {r.error}</span>}
              </li>
            ))}
          </ul>
        </div>
      )}
    </Modal>
  );
}
