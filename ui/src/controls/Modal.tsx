import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useEffect, type ReactNode } from "react";
import { dialogClosed, dialogOpened } from "./dialog-count";

export interface ModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  hideClose?: boolean;
  className?: string;
  // Escape and clicks outside close this dialog (through onOpenChange, which may refuse).
  closeOnEscape?: boolean;
}

// Clicks on the title bar and the context menu pass through the overlay.
function isPassThroughTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("[data-passthrough-overlay]") !== null;
}

// The context menu edits the dialog's own fields: using it never closes the dialog.
function isContextMenuTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[data-context-menu="true"]') !== null;
}

function keepOpenOutside(e: { target: EventTarget | null; preventDefault: () => void }, closeOnOutside: boolean | undefined) {
  if (isContextMenuTarget(e.target) || (!closeOnOutside && !isPassThroughTarget(e.target))) e.preventDefault();
}

// The shared modal dialog: only its own buttons and close mark close it; Escape, outside clicks
// and focus leaving the dialog do not, unless the dialog asks for Escape and outside clicks.
export function Modal({ open, onOpenChange, title, description, children, footer, hideClose, className, closeOnEscape }: ModalProps) {
  useEffect(() => {
    if (!open) return;
    dialogOpened();
    return () => dialogClosed();
  }, [open]);

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content
          className={`modal ${className ?? ""}`}
          onEscapeKeyDown={(e) => {
            if (!closeOnEscape) e.preventDefault();
          }}
          onPointerDownOutside={(e) => keepOpenOutside(e, closeOnEscape)}
          onInteractOutside={(e) => keepOpenOutside(e, closeOnEscape)}
          onFocusOutside={(e) => e.preventDefault()}
        >
          <div className="modal-header">
            <Dialog.Title className="modal-title">{title}</Dialog.Title>
            {!hideClose && (
              <Dialog.Close className="modal-close" aria-label="Close">
                <X size={16} />
              </Dialog.Close>
            )}
          </div>
          {description ? (
            <Dialog.Description className="modal-description">{description}</Dialog.Description>
          ) : (
            <Dialog.Description className="sr-only">{typeof title === "string" ? title : "Dialog"}</Dialog.Description>
          )}
          <div className="modal-body">{children}</div>
          {footer && <div className="modal-footer">{footer}</div>}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function ErrorBox({ error }: { error: string | null | undefined }) {
  if (!error) return null;
  return (
    <div className="error-box" role="alert">
      {error}
    </div>
  );
}
