// The count of open modal dialogs, mirrored on the body and announced to the frame (the menu locks
// while any dialog is open).
let openCount = 0;

export const DIALOG_EVENT = "dialog-open-state-change";

function announce() {
  const isOpen = openCount > 0;
  if (isOpen) document.body.dataset.dialogOpen = "true";
  else delete document.body.dataset.dialogOpen;
  window.dispatchEvent(new CustomEvent(DIALOG_EVENT, { detail: { isOpen } }));
}

export function dialogOpened(): void {
  openCount += 1;
  announce();
}

export function dialogClosed(): void {
  openCount = Math.max(0, openCount - 1);
  announce();
}

export function isAnyDialogOpen(): boolean {
  return document.body.dataset.dialogOpen === "true";
}
