import { Copy, Loader2, Lock } from "lucide-react";
import { cloneElement, useEffect, useState, type HTMLAttributes, type ReactElement } from "react";
import { toast } from "sonner";
import { call } from "../../shell";
import { cardUptime, cpuReading, memoryReading, rconView, rowUptime, type Badge, type Reading } from "./card-state";
import type { ServerCardModel } from "./use-server-card";

// The hover text of a card's value, as the element's own title: a list of many cards would
// otherwise keep hundreds of tooltip roots rendering with every status change.
export function Tip({ text, children }: { text: string; children: ReactElement<HTMLAttributes<HTMLElement>> }) {
  return cloneElement(children, { title: text });
}

export function StatusBadge({ badge }: { badge: Badge }) {
  return (
    <span className={`badge tone-${badge.tone}`} data-testid="server-status">
      {badge.caption}
    </span>
  );
}

export function Spinner() {
  return <Loader2 size={12} className="spin" aria-hidden />;
}

export function toneClass(r: Reading): string {
  return r.tone === "none" ? "muted" : `text-${r.tone}`;
}

async function copyText(text: string) {
  await call("clipboard_manager_custom", { command: "write-text", text });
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

export function PasswordLock({ name, password }: { name: string; password?: string | null }) {
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(false);
  if (!password) return null;
  return (
    <span className="password-lock">
      <button
        type="button"
        className="icon-button text-amber"
        aria-label="Server Password"
        aria-expanded={open}
        onClick={() => {
          setOpen(!open);
          setShown(false);
        }}
      >
        <Lock size={13} aria-hidden />
      </button>
      {open && (
        <span className="password-popover" role="dialog" aria-label="Server Password">
          <strong>Server Password</strong>
          <span className="mono">{shown ? password : "*".repeat(password.length)}</span>
          <button type="button" className="button button-ghost small" aria-label={shown ? "Hide password" : "Show password"} onClick={() => setShown(!shown)}>
            {shown ? "Hide" : "Show"}
          </button>
          <button
            type="button"
            className="button button-ghost small"
            aria-label="Copy password"
            onClick={() =>
              copyText(password)
                .then(() => toast.success(`Password copied for ${name}`))
                .catch((e) => console.error("Failed to copy password:", e))
            }
          >
            Copy
          </button>
        </span>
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
    playersTip: live ? `${count} players online out of ${maxPlayers} maximum` : "Server is offline",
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
