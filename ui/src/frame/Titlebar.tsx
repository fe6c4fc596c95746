import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { getCurrentWindow } from "../shell";
import { APP_TITLE } from "./app-context";
import { BADGES } from "./badges";
import { FileMenu } from "./FileMenu";
import { WindowControls } from "./WindowControls";
import { APP_SETTINGS_CHANGED_EVENT, badgeFlagsFrom, DEFAULT_BADGE_FLAGS, readWindowBehaviorSettings } from "./window-behavior";

export function Titlebar() {
  const [flags, setFlags] = useState(DEFAULT_BADGE_FLAGS);
  const [maximized, setMaximized] = useState(false);

  const loadFlags = useCallback(async () => {
    try {
      const settings = await readWindowBehaviorSettings();
      setFlags((f) => badgeFlagsFrom(settings ?? {}, f));
    } catch (e) {
      console.error("Failed to load badge settings:", e);
    }
  }, []);

  useEffect(() => {
    void loadFlags();
    const on = () => void loadFlags();
    window.addEventListener(APP_SETTINGS_CHANGED_EVENT, on);
    return () => window.removeEventListener(APP_SETTINGS_CHANGED_EVENT, on);
  }, [loadFlags]);

  const mounted = useRef(true);
  const readMaximized = useCallback(
    () =>
      getCurrentWindow()
        .isMaximized()
        .then((m) => mounted.current && setMaximized(m === true))
        .catch((e) => console.error("Failed to setup window:", e)),
    [],
  );

  useEffect(() => {
    mounted.current = true;
    let off: (() => void) | undefined;
    void readMaximized();
    getCurrentWindow()
      .onResized(() => void readMaximized())
      .then((fn) => (mounted.current ? (off = fn) : fn()))
      .catch((e) => console.error("Failed to setup window:", e));
    return () => {
      mounted.current = false;
      off?.();
    };
  }, [readMaximized]);

  // Only the empty parts of the bar drag the window.
  const onMouseDown = (e: MouseEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    if ((e.target as Element).closest("button, [role=button], [role=menu], .badge, a, input")) return;
    getCurrentWindow()
      .startDragging()
      .catch((err) => console.error("Failed to start dragging:", err));
  };

  return (
    <header className="titlebar" data-passthrough-overlay onMouseDown={onMouseDown} data-testid="titlebar">
      <div className="titlebar-left">
        <FileMenu />
        <div className="badges">
          {BADGES.filter((b) => !b.setting || flags[b.setting]).map(({ key, Component }) => (
            <Component key={key} />
          ))}
        </div>
      </div>
      <div className="titlebar-title" data-testid="titlebar-title">
        {APP_TITLE}
      </div>
      <WindowControls maximized={maximized} onMaximizeToggled={() => void readMaximized()} />
    </header>
  );
}
