import { Copy, Minus, PanelsTopLeft, Square, X } from "lucide-react";
import { getCurrentWindow, showSnapOverlay, trayAvailable } from "../shell";
import { readWindowBehaviorSettings } from "./window-behavior";

export function isWindowsPlatform(platform: string = navigator.platform): boolean {
  return platform.includes("Win");
}

async function minimize() {
  const win = getCurrentWindow();
  try {
    let toTray = false;
    try {
      // Only to a tray the desktop shows: else the window could not be found again.
      toTray = (await readWindowBehaviorSettings()).minimize_to_tray === true && (await trayAvailable());
    } catch (e) {
      console.error("Failed to read window behaviour settings:", e);
    }
    if (toTray) await win.hide();
    else await win.minimize();
  } catch (e) {
    console.error("Failed to minimize window:", e);
  }
}

// The maximise button's state is read again after a toggle, as well as on every resize the shell
// reports, so it holds even where the shell sends no resize notification.
export function WindowControls({ maximized, onMaximizeToggled }: { maximized: boolean; onMaximizeToggled?: () => void }) {
  const win = getCurrentWindow();
  return (
    <div className="window-controls">
      {isWindowsPlatform() && (
        <button
          className="window-button"
          title="Snap layouts (Win + Z)"
          onClick={() => showSnapOverlay().catch((e) => console.error("Failed to show snap overlay:", e))}
        >
          <PanelsTopLeft size={14} />
        </button>
      )}
      <button className="window-button" title="Minimize" aria-label="Minimize" onClick={() => void minimize()}>
        <Minus size={14} />
      </button>
      <button
        className="window-button"
        title={maximized ? "Restore" : "Maximize"}
        aria-label={maximized ? "Restore" : "Maximize"}
        onClick={() =>
          win
            .toggleMaximize()
            .then(() => onMaximizeToggled?.())
            .catch((e) => console.error("Failed to toggle maximize:", e))
        }
      >
        {maximized ? <Copy size={13} /> : <Square size={13} />}
      </button>
      <button
        className="window-button window-close"
        title="Close"
        aria-label="Close"
        onClick={() => win.close().catch((e) => console.error("Failed to close window:", e))}
      >
        <X size={15} />
      </button>
    </div>
  );
}
