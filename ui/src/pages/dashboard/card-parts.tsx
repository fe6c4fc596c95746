import { Copy, Eye, EyeOff, Loader2, Lock } from "lucide-react";
import { cloneElement, useCallback, useEffect, useRef, useState, type HTMLAttributes, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { cardUptime, cpuReading, memoryReading, rconView, rowUptime, type Badge, type Reading } from "./card-state";
import type { ServerCardModel } from "./use-server-card";
import { counted } from "../../controls/counted";

// The hover text of a card's value, as the element's own title: a list of many cards would
// otherwise keep hundreds of tooltip roots rendering with every status change.
export function Tip({ text, children }: { text: string; children: ReactElement<HTMLAttributes<HTMLElement>> }) {
  return cloneElement(children, { title: text });
}

export function StatusBadge({ badge }: { badge: Badge }) {
  return (
    <span className={`badge tone-${badge.tone}`} data-testid="server-status" title={badge.tooltip}>
      {badge.caption}
    </span>
  );
}

// The turning is done by a box around the icon: a box's rotation runs on the compositor, an SVG
// element's is painted again on every frame.
export function Spinner() {
  return (
    <span className="spin-box" aria-hidden>
      <Loader2 size={12} />
    </span>
  );
}

export function toneClass(r: Reading): string {
  return r.tone === "none" ? "muted" : `text-${r.tone}`;
}

export function UuidCopy({ uuid }: { uuid: string }) {
  return (
    <Tip text="Click to copy UUID">
      <button
        type="button"
        className="uuid-copy"
        aria-label={`Copy UUID ${uuid}`}
        onClick={() =>
          copyText(uuid)
            .then(() => toast.success("UUID copied to clipboard"))
            .catch((e) => console.error("Failed to copy UUID:", e))
        }
      >
        <span className="mono">{uuid}</span> <Copy size={11} aria-hidden />
      </button>
    </Tip>
  );
}

// The lock of a server with a password, and its popover: the password masked until asked, a
// copy button, and masked again whenever the popover closes (outside click, Escape, scrolling).
export function PasswordLock({ serverName, password }: { serverName: string; password?: string | null }) {
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(false);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setOpen(false);
    setShown(false);
  }, []);

  useEffect(() => {
    if (!open) return;
    const r = trigger.current?.getBoundingClientRect();
    if (r) setPlace({ top: r.bottom + 6, left: r.left });
    panel.current?.querySelector("button")?.focus();
    const outside = (e: Event) => {
      const t = e.target as Node;
      if (!panel.current?.contains(t) && !trigger.current?.contains(t)) close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      close();
      trigger.current?.focus();
    };
    const moved = (e: Event) => {
      if (!panel.current?.contains(e.target as Node)) close();
    };
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("keydown", key);
    window.addEventListener("scroll", moved, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("keydown", key);
      window.removeEventListener("scroll", moved, true);
      window.removeEventListener("resize", close);
    };
  }, [open, close]);

  if (!password) return null;
  return (
    <span className="password-lock">
      <button
        ref={trigger}
        type="button"
        className="icon-button text-amber"
        aria-label="Server Password"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <Lock size={13} aria-hidden />
      </button>
      {open &&
        createPortal(
          <div
            ref={panel}
            className="password-popover"
            role="dialog"
            aria-label="Server Password"
            style={place ? { top: place.top, left: place.left } : { visibility: "hidden" }}
          >
            <strong>Server Password</strong>
            <div className="password-row">
              <span className="mono password-text" data-testid="server-password">
                {shown ? password : "*".repeat(password.length)}
              </span>
              <button
                type="button"
                className="icon-button"
                title={shown ? "Hide password" : "Show password"}
                aria-label={shown ? "Hide password" : "Show password"}
                onClick={() => setShown(!shown)}
              >
                {shown ? <EyeOff size={13} aria-hidden /> : <Eye size={13} aria-hidden />}
              </button>
              <button
                type="button"
                className="icon-button"
                title="Copy password"
                aria-label="Copy password"
                onClick={() =>
                  copyText(password)
                    .then(() => toast.success(`Password copied for ${serverName}`))
                    .catch((e) => console.error("Failed to copy password:", e))
                }
              >
                <Copy size={13} aria-hidden />
              </button>
            </div>
          </div>,
          document.body,
        )}
    </span>
  );
}

// Seconds since the process started, re-read every minute.
export function useUptimeSeconds(startTime: number | null | undefined): number | null {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!startTime) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, [startTime]);
  return startTime ? Math.floor(now / 1000 - startTime) : null;
}

// The values that card and row show the same way.
export function cardValues(card: ServerCardModel, uptimeSeconds: number | null) {
  const live = card.running || card.shuttingDown;
  const liveOrStopping = live || card.status === "Stopping";
  const m = card.metadata;
  const pid = card.info?.pid ?? null;
  const start = card.info?.process_start_time ?? null;
  const maxPlayers = card.players.maxPlayers ?? 120;
  const count = card.players.playerCount ?? 0;
  return {
    live,
    liveOrStopping,
    port: m.serverPort,
    map: m.mapName,
    rcon: rconView(m.rconEnabled, m.rconPort, liveOrStopping, card.rconConnected, m.hasAdminPassword),
    players: live ? String(count) : null,
    playersTip: live ? `${counted(count, "player")} online out of ${maxPlayers} maximum` : "Server is offline",
    uptimeCard: liveOrStopping && uptimeSeconds !== null ? cardUptime(uptimeSeconds) : null,
    uptimeRow: liveOrStopping && uptimeSeconds !== null ? rowUptime(uptimeSeconds) : null,
    uptimeTip:
      liveOrStopping && uptimeSeconds !== null && start
        ? `Running for ${cardUptime(uptimeSeconds)}. Started: ${new Date(start * 1000).toLocaleString()}`
        : "Server is offline",
    uptimeTone: card.shuttingDown ? "text-yellow" : "text-green",
    pid: liveOrStopping && pid ? String(pid) : null,
    pidTip: liveOrStopping && pid ? `Process ID: ${pid}` : "Server is offline",
    version: card.version,
    versionTip: card.version ? `Server version: ${card.version}` : "Version not detected",
    cpu: cpuReading(card.resources.usage?.cpuUsage),
    memory: memoryReading(card.resources.usage?.memoryUsageMb),
  };
}
