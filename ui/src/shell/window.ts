import { invoke } from "./invoke";
import { listen, type UnlistenFn } from "./events";

// The page-side handle of a native window. Every call is a "plugin:window|..." operation that the
// window shell checks against the window's permission set.
export class AppWindow {
  constructor(readonly label: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${op}`, { label: this.label, ...args });
  }

  show(): Promise<void> {
    return this.call("show");
  }
  hide(): Promise<void> {
    return this.call("hide");
  }
  minimize(): Promise<void> {
    return this.call("minimize");
  }
  toggleMaximize(): Promise<void> {
    return this.call("toggle_maximize");
  }
  isMaximized(): Promise<boolean> {
    return this.call("is_maximized");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  startDragging(): Promise<void> {
    return this.call("start_dragging");
  }
  // The shell pushes "window-resized" with the window's label after every size change.
  onResized(handler: () => void): Promise<UnlistenFn> {
    return listen("window-resized", (e) => {
      if (!e.payload || e.payload.label === undefined || e.payload.label === this.label) handler();
    });
  }
}

const mainWindow = new AppWindow("main");
export function getCurrentWindow(): AppWindow {
  return mainWindow;
}

// Whether the tray icon is shown by a tray host of the desktop: only then can a window hidden to
// the tray be brought back from there.
export async function trayAvailable(): Promise<boolean> {
  try {
    return (await invoke<string | null>("plugin:tray|get_by_id", { id: "main" })) !== null;
  } catch {
    return false;
  }
}

// Shows the snap-layout overlay of the window decoration (Windows only).
export function showSnapOverlay(): Promise<void> {
  return invoke("plugin:decorum|show_snap_overlay", { label: "main" });
}
