import { Loader2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { errorText } from "../shell";
import { ErrorBox, Modal } from "./Modal";

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description: ReactNode;
  actionLabel: string;
  // The progressive form shown while the action runs ("Deleting...").
  busyLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  className?: string;
  // Shown between the description and the error box.
  children?: ReactNode;
  // Closes the dialog when it resolves; a rejection is shown in the dialog, which stays open.
  onConfirm: () => Promise<void> | void;
}

// The in-page confirmation: a cancel button and an action button, disabled while the action runs.
export function ConfirmDialog(props: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await props.onConfirm();
      props.onOpenChange(false);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      title={props.title}
      description={props.description}
      hideClose={busy}
      className={props.className}
      footer={
        <>
          <button className="button button-ghost" disabled={busy} onClick={() => props.onOpenChange(false)}>
            {props.cancelLabel ?? "Cancel"}
          </button>
          <BusyButton
            className={props.destructive ? "button button-destructive" : "button"}
            busy={busy}
            label={props.actionLabel}
            busyLabel={props.busyLabel}
            onClick={() => void confirm()}
          />
        </>
      }
    >
      {props.children}
      <ErrorBox error={error} />
    </Modal>
  );
}

// A button that shows a spinner and its progressive label while its call runs.
export function BusyButton(props: {
  busy: boolean;
  label: string;
  busyLabel?: string;
  disabled?: boolean;
  className?: string;
  onClick: () => void;
}) {
  return (
    <button className={props.className ?? "button"} disabled={props.busy || props.disabled} onClick={props.onClick} aria-busy={props.busy}>
      {props.busy && <Loader2 size={14} className="spin" />}
      {props.busy ? (props.busyLabel ?? props.label) : props.label}
    </button>
  );
}
