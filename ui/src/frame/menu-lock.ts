import { createContext, useContext, useEffect, useState } from "react";
import { DIALOG_EVENT, isAnyDialogOpen } from "../controls/dialog-count";

// Set by the configuration page while it loads or holds unsaved edits, so the menu cannot leave it.
export const PageBusyContext = createContext<boolean>(false);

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
  const busy = useContext(PageBusyContext);
  return isMenuLocked(dialogOpen, pathname, busy);
}
