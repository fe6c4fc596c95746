import { Copy, ExternalLink, FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { Modal } from "../../controls/Modal";
import { call, errorText } from "../../shell";
import "./crashstack.css";

export interface CrashstackTarget {
  profileUuid: string;
  fileName: string;
}

interface ViewerState {
  loading: boolean;
  contents: string;
  failed: boolean;
}

// One crash-stack file's text, read when the viewer opens. A file that could not be read shows
// the error in place of the text, and opening it in the editor would only fail again.
export function CrashstackViewerDialog({ target, onClose }: { target: CrashstackTarget | null; onClose: () => void }) {
  const [state, setState] = useState<ViewerState>({ loading: false, contents: "", failed: false });

  useEffect(() => {
    if (!target) {
      setState({ loading: false, contents: "", failed: false });
      return;
    }
    let current = true;
    setState({ loading: true, contents: "", failed: false });
    call("read_crashstack_file", { profileUuid: target.profileUuid, crashstackFilename: target.fileName })
      .then((text) => current && setState({ loading: false, contents: String(text ?? ""), failed: false }))
      .catch((e) => {
        if (!current) return;
        const error = errorText(e);
        toast.error(`Failed to read crashstack file: ${error}`);
        setState({ loading: false, contents: `Error loading file: ${error}`, failed: true });
      });
    return () => {
      current = false;
    };
  }, [target]);

  const args = target ? { profileUuid: target.profileUuid, crashstackFilename: target.fileName } : null;
  const copy = () =>
    copyText(state.contents)
      .then(() => toast.success("Crashstack contents copied to clipboard"))
      .catch((e) => {
        console.error("Failed to copy to clipboard:", e);
        toast.error("Failed to copy to clipboard");
      });
  const openFile = () => args && call("open_crashstack_file", args).catch((e) => toast.error(`Failed to open crashstack file: ${errorText(e)}`));
  const openFolder = () => args && call("open_crashstack_directory", args).catch((e) => toast.error(`Failed to open directory: ${errorText(e)}`));

  return (
    <Modal
      open={target !== null}
      onOpenChange={(open) => !open && onClose()}
      title={target?.fileName ?? ""}
      className="crashstack-viewer"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={state.loading || state.contents === ""} onClick={copy}>
            <Copy size={14} aria-hidden /> Copy
          </button>
          <button type="button" className="button button-ghost" disabled={state.loading || state.failed} onClick={openFile}>
            <ExternalLink size={14} aria-hidden /> Open in Editor
          </button>
          <button type="button" className="button button-ghost" onClick={openFolder}>
            <FolderOpen size={14} aria-hidden /> Open Directory
          </button>
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      {state.loading ? (
        <div className="skeleton-block" role="status" aria-busy="true" aria-label="Loading">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="skeleton skeleton-row" />
          ))}
        </div>
      ) : (
        <pre className="crashstack-text" data-testid="crashstack-text" tabIndex={0} aria-label="Crashstack contents">
          {state.contents}
        </pre>
      )}
    </Modal>
  );
}
