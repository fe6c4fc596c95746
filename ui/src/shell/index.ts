// The only way the pages reach the back end and the window shell.
// Back-end commands go through the typed command map; "plugin:" operations of the window shell
// stay inside this folder.
export { call, commandKeys, type ArgsOf, type CommandName, type Commands, type ReplyOf } from "./commands";
export { errorText, isCommandNotFound } from "./invoke";
export { isRecord } from "./guards";
export { emitEvent, listen, eventHub, type BackendEvent, type EventHandler, type UnlistenFn } from "./events";
export type { EventName, Events, PayloadOf } from "./event-map";
export { getCurrentWindow, showSnapOverlay, trayAvailable, AppWindow } from "./window";
export { getVersion } from "./app";
export { openExternal } from "./opener";
export { onTokenRefused, readTokenOnce, tokenRefused } from "./token";
export {
  askQuestion,
  openFileDialog,
  openFolderDialog,
  saveFileDialog,
  setInPageDialogs,
  NO_NATIVE_DIALOG,
  type FileFilter,
  type FolderDialogOptions,
  type InPageDialogRequest,
  type OpenFileDialogOptions,
  type QuestionKind,
  type QuestionOptions,
  type SaveFileDialogOptions,
} from "./dialog";
