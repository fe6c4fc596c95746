import { useEffect, useState } from "react";
import { DIALOG_EVENT, isAnyDialogOpen } from "../controls/dialog-count";
import { useUnsavedChanges } from "../services/UnsavedChangesProvider";

export function useDialogOpen(): boolean {
  const [open, setOpen] = useState(() => isAnyDialogOpen());
  useEffect(() => {
    const on = (e: Event) => setOpen(Boolean((e as CustomEvent<{ isOpen: boolean }>).detail?.isOpen));
    window.addEventListener(DIALOG_EVENT, on);
    setOpen(isAnyDialogOpen());
    return () => window.removeEventListener(DIALOG_EVENT, on);
  }, []);
  return open;
}

export function isMenuLocked(dialogOpen: boolean, pathname: string, configureBusy: boolean): boolean {
  return dialogOpen || (pathname.startsWith("/configure") && configureBusy);
}

export function useMenuLocked(pathname: string): boolean {
  const dialogOpen = useDialogOpen();
  // The configuration page reports while it loads or holds unsaved edits, so the menu cannot leave it.
  const { hasUnsavedChanges, isLoading } = useUnsavedChanges();
  return isMenuLocked(dialogOpen, pathname, hasUnsavedChanges || isLoading);
}
