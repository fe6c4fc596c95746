// The only way the pages reach the back end and the window shell.
export { invoke, errorText, isCommandNotFound, type InvokeArgs } from "./invoke";
export { listen, eventHub, type BackendEvent, type EventHandler, type UnlistenFn } from "./events";
export { getCurrentWindow, showSnapOverlay, AppWindow } from "./window";
export { getVersion } from "./app";
export { openExternal } from "./opener";
export { readTokenOnce } from "./token";
