import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Modal } from "../../../controls/Modal";
import { errorText } from "../../../shell";
import { addDescription, addTitle, failureMayBeForced, type AddOutcome, type AddProgress } from "./mod-lists";
import { ProgressBar } from "./ProgressBar";

export const ADD_START_DELAY_MS = 100;

interface Props {
  // Set while a dialog is wanted; each new request runs once.
  request: { input: string; run: (onProgress: (p: AddProgress) => void) => Promise<AddOutcome> } | null;
  onForceAdd: (id: string) => boolean;
  onClose: () => void;
}

// The add's progress: opens at once, starts the work a moment later, and lists what failed with a
// way to add each anyway.
export function AddModsProgressDialog({ request, onForceAdd, onClose }: Props) {
  const [progress, setProgress] = useState<AddProgress>({ completed: 0, total: 0, current: null });
  const [outcome, setOutcome] = useState<AddOutcome | null>(null);
  const [forced, setForced] = useState<ReadonlySet<string>>(new Set());
  const started = useRef<typeof request>(null);

  useEffect(() => {
    if (!request || started.current === request) return;
    started.current = request;
    setOutcome(null);
    setForced(new Set());
    setProgress({ completed: 0, total: 0, current: null });
    const timer = setTimeout(() => {
      request
        .run(setProgress)
        .then(setOutcome)
        .catch((e: unknown) => setOutcome({ total: 0, successful: 0, failed: 1, failures: [{ id: request.input, error: errorText(e) }] }));
    }, ADD_START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [request]);

  const running = request !== null && outcome === null;
  return (
    <Modal
      open={request !== null}
      onOpenChange={(o) => !o && !running && onClose()}
      hideClose
      className="mods-add-dialog"
      title={
        <span className="title-with-icon">
          {running && <Loader2 size={16} className="spin" />} {addTitle(outcome)}
        </span>
      }
      description={addDescription(outcome)}
      footer={
        <button className="button" disabled={running} onClick={onClose}>
          Close
        </button>
      }
    >
      <div className="mods-progress-line">
        <span>Progress</span>
        <span data-testid="add-progress-count">
          {outcome ? outcome.total : progress.completed} / {outcome ? outcome.total : progress.total}
        </span>
      </div>
      <ProgressBar done={outcome ? 1 : progress.completed} total={outcome ? 1 : progress.total} label="Progress" />
      {running && progress.current && <p className="small muted">Currently adding: {progress.current}</p>}
      {outcome && (
        <>
          <p className="mods-counts">
            <span className="text-green">{outcome.successful} successful</span> <span className="text-red">{outcome.failed} failed</span>
          </p>
          {outcome.failures.length > 0 && (
            <div className="mods-failures">
              <h3>Failed mods:</h3>
              <ul>
                {outcome.failures.map((f, i) => (
                  <li key={`${f.id}-${i}`} data-testid={`add-failure-${f.id}`}>
                    <span className="mono">{f.id}</span>{" "}
                    <span className="mods-failure-text" title={f.error}>
                      {f.error}
                    </span>
                    {failureMayBeForced(f.error) && (
                      <button
                        className="button button-ghost button-small"
                        disabled={forced.has(f.id)}
                        onClick={() => {
                          if (onForceAdd(f.id)) setForced((s) => new Set(s).add(f.id));
                        }}
                      >
                        {forced.has(f.id) ? "Added" : "Force Add"}
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </>
      )}
    </Modal>
  );
}
