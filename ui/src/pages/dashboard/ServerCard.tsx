import { AlertTriangle, Check, HelpCircle, X } from "lucide-react";
import { memo, useState, type ReactNode } from "react";
import type { PageProfile } from "../../services/profile-record";
import { shortPath, type RconView } from "./card-state";
import { cardValues, PasswordLock, Spinner, StatusBadge, Tip, toneClass, useUptimeSeconds, UuidCopy } from "./card-parts";
import { ServerActions } from "./ServerActions";
import { ServerActionsMenu } from "./ServerActionsMenu";
import { InstallServerDialog } from "./InstallServerDialog";
import { AutoUpdateProgressDialog } from "./AutoUpdateProgressDialog";
import { StopServerDialog } from "./StopServerDialog";
import type { ScheduleTile } from "./use-schedules";
import { WipeProgressDialog } from "./WipeProgressDialog";
import { useServerCard, type ServerCardModel } from "./use-server-card";
import { PortClashNotice } from "./port-clash";
import { InterruptedWorkNotice } from "./interrupted-notice";

function Tile({ label, tip, children, extra }: { label: string; tip?: string; children: ReactNode; extra?: ReactNode }) {
  const body = <div className="tile-value">{children}</div>;
  return (
    <div className="tile">
      <div className="tile-label">
        {label}
        {extra}
      </div>
      {tip ? <Tip text={tip}>{body}</Tip> : body}
    </div>
  );
}

export function RconIcon({ rcon, live, connected }: { rcon: RconView; live: boolean; connected: boolean | undefined }) {
  if (rcon.text === "Disabled") return null;
  if (!live) return <X size={11} className="muted" aria-hidden />;
  if (connected === undefined) return <HelpCircle size={11} className="muted" aria-hidden />;
  return connected ? <Check size={11} className="text-green" aria-hidden /> : <X size={11} className="text-red" aria-hidden />;
}

export function RconWarning() {
  return (
    <Tip text="RCON must be enabled and admin password must be set for server management">
      <span className="warn-marker pulse" aria-label="RCON needs attention" role="img">
        <AlertTriangle size={11} aria-hidden />
      </span>
    </Tip>
  );
}

// "Enabled" or "Disabled", and the countdown beneath while a next run is known.
export function ScheduleValue({ tile, testId, inline }: { tile: ScheduleTile; testId: string; inline?: boolean }) {
  return (
    <span data-testid={testId} className={inline ? "schedule-inline" : "schedule-value"}>
      <span className={tile.enabled ? "text-green" : "muted"}>{tile.enabled ? "Enabled" : "Disabled"}</span>
      {tile.enabled && tile.next ? (
        <span className={`small ${tile.countdown === "Skipping" ? "text-yellow" : "muted"}`} data-testid={`${testId}-countdown`}>
          {tile.countdown}
        </span>
      ) : null}
    </span>
  );
}

// The dialogs a card or row owns.
export function useCardDialogs(card: ServerCardModel) {
  const [stopOpen, setStopOpen] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [wipeOpen, setWipeOpen] = useState(false);
  const dialogs = (
    <>
      <AutoUpdateProgressDialog profile={card.profile} open={updateOpen} onOpenChange={setUpdateOpen} onStatusRefresh={card.refresh} />
      <WipeProgressDialog profile={card.profile} open={wipeOpen} onOpenChange={setWipeOpen} />
      <StopServerDialog
        profile={card.profile}
        open={stopOpen}
        onOpenChange={setStopOpen}
        activeSessionId={card.activeSessionId}
        onStatusRefresh={card.refresh}
      />
      <InstallServerDialog profile={card.profile} flow={card.flow} open={card.installOpen} onOpenChange={card.setInstallOpen} />
    </>
  );
  return { openStop: () => setStopOpen(true), openUpdate: () => setUpdateOpen(true), openWipe: () => setWipeOpen(true), dialogs };
}

// Drawn again only when its own server changes: the list around it redraws on every status event.
export const ServerCard = memo(function ServerCard({ profile }: { profile: PageProfile }) {
  const card = useServerCard(profile);
  const uptime = useUptimeSeconds(card.info?.process_start_time);
  const v = cardValues(card, uptime);
  const { openStop, openUpdate, openWipe, dialogs } = useCardDialogs(card);
  const starting = card.status === "Starting";
  const resourceWait =
    card.resources.loading && !card.resources.usage
      ? card.status === "Updating"
        ? "Updating..."
        : card.status === "Stopping"
          ? "Stopping..."
          : starting
            ? "Starting..."
            : null
      : null;
  const path = profile.installPath ?? "";
  return (
    <article className={`server-card state-${card.state}`} data-testid="server-card" data-uuid={profile.uuid} aria-label={profile.name}>
      <div className="card-bar" />
      <header className="card-header">
        <div className="card-title">
          <div className="card-name">
            <PasswordLock serverName={profile.name} password={card.metadata.serverPassword} />
            <h3>{profile.name}</h3>
          </div>
          <UuidCopy uuid={profile.uuid} />
        </div>
        <div className="card-header-right">
          <StatusBadge badge={card.badge} />
          <ServerActionsMenu card={card} onViewShutdown={openStop} />
        </div>
      </header>
      <div className="card-path">
        <span className="tile-label">Install Path</span>
        <Tip text={path}>
          <span className="mono path">{shortPath(path)}</span>
        </Tip>
      </div>
      <div className="tiles">
        <Tile label="Port" tip={`Server port: ${v.port}. Raw port: ${v.port + 1}`}>
          {v.port}
          <div className="muted small">{v.port + 1}</div>
        </Tile>
        <Tile label="Map" tip={`Current map: ${v.map}`}>
          {v.map}
        </Tile>
        <Tile
          label="RCON"
          tip={v.rcon.tooltip}
          extra={
            <>
              <RconIcon rcon={v.rcon} live={v.liveOrStopping} connected={card.rconConnected} />
              {v.rcon.warn && <RconWarning />}
            </>
          }
        >
          <span className={v.rcon.tone === "none" ? "" : `text-${v.rcon.tone}`}>{v.rcon.text}</span>
          {card.metadata.rconEnabled && card.metadata.rconPort ? <div className="muted small">{card.metadata.rconPort}</div> : null}
        </Tile>
        <Tile label="Players" tip={v.playersTip}>
          {card.players.isLoading && card.running ? <Spinner /> : (v.players ?? "Offline")}
        </Tile>
        <Tile label="Uptime" tip={v.uptimeTip}>
          {starting ? (
            <>
              <Spinner /> Starting...
            </>
          ) : v.uptimeCard ? (
            <span className={v.uptimeTone}>{v.uptimeCard}</span>
          ) : (
            "Offline"
          )}
        </Tile>
        <Tile label="PID" tip={v.pidTip}>
          {starting ? (
            <>
              <Spinner /> Starting...
            </>
          ) : v.pid ? (
            <span className={v.uptimeTone} data-testid="server-pid">
              {v.pid}
            </span>
          ) : (
            "Offline"
          )}
        </Tile>
        <Tile label="Restarts" tip={card.schedules.restart.tooltip}>
          <ScheduleValue tile={card.schedules.restart} testId="restart-schedule" />
        </Tile>
        <Tile label="Shutdowns" tip={card.schedules.shutdown.tooltip}>
          <ScheduleValue tile={card.schedules.shutdown} testId="shutdown-schedule" />
        </Tile>
        <Tile label="Version" tip={v.versionTip}>
          {v.version ? `v${v.version}` : "Unknown"}
        </Tile>
        <Tile label="CPU">
          {resourceWait ? (
            <>
              <Spinner /> {resourceWait}
            </>
          ) : (
            <span className={toneClass(v.cpu)} data-testid="server-cpu">
              {v.cpu.text}
            </span>
          )}
        </Tile>
        <Tile label="Memory">
          {resourceWait ? (
            <>
              <Spinner /> {resourceWait}
            </>
          ) : (
            <span className={toneClass(v.memory)} data-testid="server-memory">
              {v.memory.text}
            </span>
          )}
        </Tile>
      </div>
      <PortClashNotice profile={profile} metadata={card.metadataLoaded ? card.metadata : undefined} />
      <InterruptedWorkNotice profileUuid={profile.uuid} />
      <footer className="card-footer">
        <ServerActions card={card} onStop={openStop} onViewUpdate={openUpdate} onViewWipe={openWipe} />
      </footer>
      {dialogs}
    </article>
  );
});
