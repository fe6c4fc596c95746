import { useCallback, useState } from "react";
import { Modal, type ModalProps } from "./Modal";

// The busy flag of a dialog's action: set while the action runs and cleared however it ends; what
// the action returns or throws reaches the caller.
export function useBusyAction(): [boolean, <T>(action: () => Promise<T>) => Promise<T>] {
  const [busy, setBusy] = useState(false);
  const run = useCallback(async <T,>(action: () => Promise<T>): Promise<T> => {
    setBusy(true);
    try {
      return await action();
    } finally {
      setBusy(false);
    }
  }, []);
  return [busy, run];
}

// A dialog shown while it is drawn and closed by its own buttons, which stays open while its
// action runs.
export function ActionModal({ busy, onClose, ...rest }: Omit<ModalProps, "open" | "onOpenChange"> & { busy: boolean; onClose: () => void }) {
  return <Modal open onOpenChange={(open) => !open && !busy && onClose()} {...rest} />;
}
