import { memo, type ReactNode } from "react";
import type { PageProfile } from "../../services/profile-record";
import { rowBadge } from "./card-state";
import { cardValues, PasswordLock, StatusBadge, Tip, toneClass, useUptimeSeconds, UuidCopy } from "./card-parts";
import { RconIcon, RconWarning, ScheduleValue, useCardDialogs } from "./ServerCard";
import { ServerActions } from "./ServerActions";
import { ServerActionsMenu } from "./ServerActionsMenu";
import { useServerCard } from "./use-server-card";
import type { ColumnVisibility } from "./view-settings";

function Cell({ show, tip, children }: { show: boolean; tip?: string; children: ReactNode }) {
  if (!show) return null;
  return <td>{tip ? <Tip text={tip}><span>{children}</span></Tip> : children}</td>;
}

// Drawn again only when its own server or the columns change.
export const ServerTableRow = memo(function ServerTableRow({ profile, columns }: { profile: PageProfile; columns: ColumnVisibility }) {
  const card = useServerCard(profile);
  const uptime = useUptimeSeconds(card.info?.process_start_time);
  const v = cardValues(card, uptime);
  const { openStop, openUpdate, openWipe, dialogs } = useCardDialogs(card);
  const m = card.metadata;
  // An unknown installation reads "Offline" in the row.
  const badge = rowBadge(card.state, card.updateCheck);
  const rconTip =
    m.rconEnabled && m.hasAdminPassword
      ? v.rcon.tooltip
      : "RCON must be enabled and admin password must be set for server management";
  return (
    <tr className={`server-table-row state-${card.state}`} data-testid="server-row" data-uuid={profile.uuid}>
      <Cell show={columns.status}>
        <StatusBadge badge={badge} />
      </Cell>
      <td>
        <div className="card-name">
          <PasswordLock serverName={profile.name} password={m.serverPassword} />
          <strong>{profile.name}</strong>
        </div>
        <UuidCopy uuid={profile.uuid} />
        {card.verification && (
          <div className="muted small">
            {card.verification.step} ({card.verification.progress.toFixed(1)}%)
          </div>
        )}
      </td>
      <Cell show={columns.map} tip={`Current map: ${m.mapName || "Unknown"}`}>
        {m.mapName || "-"}
      </Cell>
      <Cell show={columns.port} tip={m.serverPort ? `Server port: ${m.serverPort}. Raw port: ${m.serverPort + 1}` : "Server port: Unknown"}>
        {m.serverPort || "-"}
        {m.serverPort ? <div className="muted small">{m.serverPort + 1}</div> : null}
      </Cell>
      <Cell show={columns.rcon} tip={rconTip}>
        <RconIcon rcon={v.rcon} live={v.liveOrStopping} connected={card.rconConnected} />{" "}
        <span className={v.rcon.tone === "none" ? "" : `text-${v.rcon.tone}`}>{v.rcon.text}</span>
        {v.rcon.warn && <RconWarning />}
      </Cell>
      <Cell show={columns.version} tip={v.versionTip}>
        {v.version ?? "-"}
      </Cell>
      <Cell show={columns.players} tip={v.playersTip}>
        {v.players ?? "-"}
      </Cell>
      <Cell show={columns.uptime} tip={v.uptimeTip}>
        {v.uptimeRow ? <span className={v.uptimeTone}>{v.uptimeRow}</span> : "-"}
      </Cell>
      <Cell show={columns.pid} tip={v.pidTip}>
        {v.pid ? <span data-testid="server-pid">{v.pid}</span> : "-"}
      </Cell>
      <Cell show={columns.restarts} tip={card.schedules.restart.tooltip}>
        <ScheduleValue tile={card.schedules.restart} testId="restart-schedule" inline />
      </Cell>
      <Cell show={columns.shutdowns} tip={card.schedules.shutdown.tooltip}>
        <ScheduleValue tile={card.schedules.shutdown} testId="shutdown-schedule" inline />
      </Cell>
      <Cell show={columns.cpu} tip={`CPU Usage: ${v.cpu.text === "N/A" ? "Not available" : v.cpu.text}`}>
        <span className={toneClass(v.cpu)} data-testid="server-cpu">
          {v.cpu.text}
        </span>
      </Cell>
      <Cell show={columns.memory} tip={`Memory Usage: ${v.memory.text === "N/A" ? "Not available" : v.memory.text}`}>
        <span className={toneClass(v.memory)} data-testid="server-memory">
          {v.memory.text}
        </span>
      </Cell>
      <td>
        <div className="row-actions">
          <ServerActions card={card} onStop={openStop} onViewUpdate={openUpdate} onViewWipe={openWipe} compact />
          <ServerActionsMenu card={card} onViewShutdown={openStop} />
        </div>
        {dialogs}
      </td>
    </tr>
  );
});
