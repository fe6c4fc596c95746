import type { ReactNode } from "react";
import { copyText } from "../../../../controls/clipboard";
import { Modal } from "../../../../controls/Modal";

// The confirmation of deleting one entry: what goes, the line it removes, and a way to keep a
// copy of that line first.
export function DeleteLineDialog(props: { open: boolean; onClose: () => void; title: string; line: string | null; onDelete: () => void; children?: ReactNode; note?: ReactNode }) {
  const { line } = props;
  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => !o && props.onClose()}
      title={props.title}
      footer={
        <>
          <button className="button button-ghost" onClick={props.onClose}>
            Cancel
          </button>
          <button className="button button-ghost" disabled={!line} onClick={() => line && void copyText(line).catch(() => undefined)}>
            Copy INI Line
          </button>
          <button
            className="button button-destructive"
            onClick={() => {
              props.onDelete();
              props.onClose();
            }}
          >
            Delete
          </button>
        </>
      }
    >
      {props.children && (
        <div className="override-delete-details">
          {props.children}
          <p>INI line that will be removed:</p>
          <pre className="override-preview">{line ?? ""}</pre>
          {props.note}
        </div>
      )}
    </Modal>
  );
}
