import { errorText, invoke } from "./invoke";

export interface FolderDialogOptions {
  title: string;
  // The folder the chooser opens in; the desktop's own start when empty.
  defaultPath?: string;
}

export interface FileFilter {
  name: string;
  // Without the dot: ["json"], ["zip"].
  extensions: string[];
}

export interface OpenFileDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface SaveFileDialogOptions {
  title?: string;
  // The proposed file (a name, or a full path).
  defaultPath?: string;
  filters?: FileFilter[];
}

export type QuestionKind = "info" | "warning" | "error";

export interface QuestionOptions {
  title: string;
  message: string;
  kind?: QuestionKind;
  okLabel?: string;
  cancelLabel?: string;
}

// The shell's answer when it has no native dialog to show (headless, or no desktop): the page then
// asks in the page itself, so a missing dialog never answers for the operator.
export const NO_NATIVE_DIALOG = "No native dialog is available";

// What the in-page replacement is asked to show; each resolves with the operator's answer.
export type InPageDialogRequest =
  | { kind: "ask"; options: QuestionOptions; resolve: (yes: boolean) => void }
  | { kind: "folder"; options: FolderDialogOptions; resolve: (path: string | null) => void }
  | { kind: "open"; options: OpenFileDialogOptions; resolve: (paths: string[] | null) => void }
  | { kind: "save"; options: SaveFileDialogOptions; resolve: (path: string | null) => void };

type InPageHandler = (request: InPageDialogRequest) => void;
let inPage: InPageHandler | null = null;

// The frame's in-page dialogs register here; returns the unregistration.
export function setInPageDialogs(handler: InPageHandler): () => void {
  inPage = handler;
  return () => {
    if (inPage === handler) inPage = null;
  };
}

function askInPage<T>(make: (resolve: (v: T) => void) => InPageDialogRequest): Promise<T> {
  const handler = inPage;
  if (!handler) return Promise.reject("No dialog can be shown: the desktop has none and the page frame is not ready");
  return new Promise<T>((resolve) => handler(make(resolve)));
}

// Which of its dialogs the shell shows itself, asked once per page: where it has none the page
// shows its own at once, without first sending a request that fails (which a browser logs as an
// error). A shell that cannot say is asked again the next time, and its dialog tried meanwhile.
type DialogOperation = "ask" | "open" | "save";
type NativeDialogs = Record<DialogOperation, boolean>;
let nativeDialogs: Promise<NativeDialogs | null> | null = null;

const isNativeDialogs = (v: unknown): v is NativeDialogs =>
  typeof v === "object" && v !== null && (["ask", "open", "save"] as const).every((k) => typeof (v as Record<string, unknown>)[k] === "boolean");

function shellDialogs(): Promise<NativeDialogs | null> {
  nativeDialogs ??= invoke<unknown>("plugin:dialog|native").then(
    (reply) => (isNativeDialogs(reply) ? reply : null),
    () => {
      nativeDialogs = null;
      return null;
    },
  );
  return nativeDialogs;
}

// Tests start each case with a shell that has not been asked.
export function resetNativeDialogsForTests(): void {
  nativeDialogs = null;
}

// The native dialog, or the page's own when the shell has none.
async function nativeOr<T>(operation: `plugin:dialog|${DialogOperation}`, args: Record<string, unknown>, fallback: () => Promise<T>): Promise<unknown> {
  const native = await shellDialogs();
  if (native && !native[operation.slice("plugin:dialog|".length) as DialogOperation]) return fallback();
  try {
    return await invoke<unknown>(operation, args);
  } catch (e) {
    if (errorText(e) === NO_NATIVE_DIALOG) return fallback();
    throw e;
  }
}

const nonEmpty = (v: unknown): v is string => typeof v === "string" && v.length > 0;

// The window shell's folder chooser over the main window: the chosen folder, or null when the
// operator cancelled. A chooser that cannot be shown rejects with the shell's text.
export async function openFolderDialog(options: FolderDialogOptions): Promise<string | null> {
  const chosen = await nativeOr(
    "plugin:dialog|open",
    { directory: true, multiple: false, title: options.title, defaultPath: options.defaultPath ?? "" },
    () => askInPage<string | null>((resolve) => ({ kind: "folder", options, resolve })),
  );
  return nonEmpty(chosen) ? chosen : null;
}

// The chooser of existing files: one path, or with `multiple` a list; null when cancelled.
export function openFileDialog(options: OpenFileDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openFileDialog(options?: OpenFileDialogOptions & { multiple?: false }): Promise<string | null>;
export async function openFileDialog(options: OpenFileDialogOptions = {}): Promise<string | string[] | null> {
  const multiple = options.multiple === true;
  const chosen = await nativeOr(
    "plugin:dialog|open",
    { directory: false, multiple, title: options.title ?? "", defaultPath: options.defaultPath ?? "", filters: options.filters ?? [] },
    () => askInPage<string[] | null>((resolve) => ({ kind: "open", options: { ...options, multiple }, resolve })),
  );
  const paths = (Array.isArray(chosen) ? chosen : [chosen]).filter(nonEmpty);
  if (paths.length === 0) return null;
  return multiple ? paths : paths[0];
}

// The save chooser: the path to write, or null when cancelled.
export async function saveFileDialog(options: SaveFileDialogOptions = {}): Promise<string | null> {
  const chosen = await nativeOr(
    "plugin:dialog|save",
    { title: options.title ?? "", defaultPath: options.defaultPath ?? "", filters: options.filters ?? [] },
    () => askInPage<string | null>((resolve) => ({ kind: "save", options, resolve })),
  );
  return nonEmpty(chosen) ? chosen : null;
}

// A yes/no question in the desktop's message dialog (the page's own confirmation without one):
// true when the operator answered with the action.
export async function askQuestion(options: QuestionOptions): Promise<boolean> {
  const answer = await nativeOr(
    "plugin:dialog|ask",
    {
      title: options.title,
      kind: options.kind ?? "info",
      message: options.message,
      okLabel: options.okLabel ?? "Yes",
      cancelLabel: options.cancelLabel ?? "No",
    },
    () => askInPage<boolean>((resolve) => ({ kind: "ask", options, resolve })),
  );
  return answer === true;
}
