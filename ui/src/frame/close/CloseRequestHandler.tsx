import { useState } from "react";
import { useBackendEvent } from "../../services/use-event";
import { CloseConfirmDialog } from "./CloseConfirmDialog";

export const CLOSE_REQUESTED_EVENT = "app-close-requested";

// The back end holds every close request of the window and asks the pages; the answer is the
// close dialog. A request while it is open leaves that one dialog open.
export function CloseRequestHandler() {
  const [open, setOpen] = useState(false);
  useBackendEvent(CLOSE_REQUESTED_EVENT, () => setOpen(true));
  return <CloseConfirmDialog open={open} onOpenChange={setOpen} />;
}
