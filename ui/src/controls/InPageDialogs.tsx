import { useEffect, useRef, useState, type FormEvent } from "react";
import { setInPageDialogs, type FileFilter, type InPageDialogRequest } from "../shell";
import { ConfirmDialog } from "./ConfirmDialog";
import { Modal } from "./Modal";

function filterHint(filters: FileFilter[] | undefined): string | null {
  if (!filters || filters.length === 0) return null;
  return filters.map((f) => `${f.name} (${f.extensions.map((e) => `*.${e}`).join(", ")})`).join("; ");
}

// The path field that stands in for the desktop's choosers where there is none (the pages in a
// browser, a host without a display): the operator types the path the chooser would have given.
function PathDialog({ request, onDone }: { request: Exclude<InPageDialogRequest, { kind: "ask" }>; onDone: () => void }) {
  const multiple = request.kind === "open" && request.options.multiple === true;
  const [value, setValue] = useState(request.options.defaultPath ?? "");
  const paths = value
    .split(multiple ? "\n" : /$^/)
    .map((p) => p.trim())
    .filter((p) => p.length > 0);

  const answer = (chosen: string[] | null) => {
    if (request.kind === "open") request.resolve(chosen);
    else request.resolve(chosen ? chosen[0] : null);
    onDone();
  };
  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    if (paths.length > 0) answer(paths);
  };
  const label = request.kind === "folder" ? "Folder path" : multiple ? "File paths, one per line" : "File path";
  const fallbackTitle = request.kind === "save" ? "Save As" : request.kind === "folder" ? "Choose Folder" : "Open File";
  const hint = request.kind === "folder" ? null : filterHint(request.options.filters);

  return (
    <Modal
      open
      onOpenChange={(o) => !o && answer(null)}
      title={request.options.title || fallbackTitle}
      description="No file chooser is available here: enter the path on the machine that runs the manager."
      footer={
        <>
          <button className="button button-ghost" onClick={() => answer(null)}>
            Cancel
          </button>
          <button className="button" disabled={paths.length === 0} onClick={() => submit()}>
            {request.kind === "save" ? "Save" : "Choose"}
          </button>
        </>
      }
    >
      <form onSubmit={submit} data-testid="path-dialog">
        <label className="field">
          <span>{label}</span>
          {multiple ? (
            <textarea className="input" rows={4} value={value} autoFocus onChange={(e) => setValue(e.target.value)} />
          ) : (
            <input className="input" value={value} autoFocus spellCheck={false} onChange={(e) => setValue(e.target.value)} />
          )}
        </label>
        {hint && <p className="muted">{hint}</p>}
      </form>
    </Modal>
  );
}

function QuestionDialog({ request, onDone }: { request: Extract<InPageDialogRequest, { kind: "ask" }>; onDone: () => void }) {
  const [open, setOpen] = useState(true);
  const { options } = request;
  const answered = useRef(false);
  const finish = (yes: boolean) => {
    if (answered.current) return;
    answered.current = true;
    request.resolve(yes);
    setOpen(false);
    onDone();
  };
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={(o) => !o && finish(false)}
      title={options.title}
      description={<span className="question-message">{options.message}</span>}
      actionLabel={options.okLabel ?? "Yes"}
      cancelLabel={options.cancelLabel ?? "No"}
      destructive={options.kind === "error"}
      onConfirm={() => finish(true)}
    />
  );
}

// The page's own question and path dialogs, shown when the window shell has no native ones; one
// at a time, in the order asked. Mounted once by the frame, outside the splash, so a question at
// start-up has somewhere to appear.
export function InPageDialogs() {
  const [queue, setQueue] = useState<{ id: number; request: InPageDialogRequest }[]>([]);
  const nextId = useRef(0);
  useEffect(() => setInPageDialogs((request) => setQueue((q) => [...q, { id: nextId.current++, request }])), []);
  const current = queue[0];
  if (!current) return null;
  const done = () => setQueue((q) => q.slice(1));
  const { id, request } = current;
  return request.kind === "ask" ? (
    <QuestionDialog key={id} request={request} onDone={done} />
  ) : (
    <PathDialog key={id} request={request} onDone={done} />
  );
}
