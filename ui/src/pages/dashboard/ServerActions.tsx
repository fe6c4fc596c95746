import { Download, Eye, Play, Square } from "lucide-react";
import { Tip } from "./card-parts";
import type { ServerCardModel } from "./use-server-card";

function Disabled({ caption }: { caption: string }) {
  return (
    <button type="button" className="button button-ghost action-button" disabled>
      {caption}
    </button>
  );
}

function ProgressBlock({
  title,
  percent,
  bar,
  label,
  onView,
  viewLabel,
  testId,
}: {
  title: string;
  percent: number;
  bar: "red" | "blue" | "pink";
  label: string;
  onView?: () => void;
  viewLabel?: string;
  testId: string;
}) {
  const pct = Math.round(percent);
  return (
    <div className="action-progress" data-testid={testId}>
      <div className="action-progress-head">
        <span>{title}</span>
        {onView ? (
          <span className="action-progress-view">
            <span className={`badge ${bar === "blue" ? "badge-blue" : `tone-${bar}`}`}>{pct}%</span>
            <button type="button" className="button button-ghost button-small" aria-label={viewLabel} onClick={onView}>
              <Eye size={12} aria-hidden /> View
            </button>
          </span>
        ) : (
          <span>{pct}%</span>
        )}
      </div>
      <div className="bar" role="progressbar" aria-label={label} aria-valuenow={pct}>
        <div className={`bar-fill bar-${bar}`} style={{ width: `${Math.max(0, Math.min(100, percent))}%` }} />
      </div>
    </div>
  );
}

export interface ServerActionsProps {
  card: ServerCardModel;
  onStop: () => void;
  onViewUpdate: () => void;
  onViewWipe: () => void;
  compact?: boolean;
}

// The progress blocks of the card: shutdown, update and wipe; null when none applies.
function cardProgress({ card, onViewUpdate, onViewWipe }: ServerActionsProps) {
  const name = card.profile.name;
  const p = card.shutdownProgress;
  const blocks = [];
  if (card.shuttingDown && p && !card.updating && !card.wiping)
    blocks.push(
      <ProgressBlock key="shutdown" testId="shutdown-progress" title="Shutdown Progress" percent={p.progress_percentage} bar="red" label={`Shutdown progress of ${name}`} />,
    );
  if (card.updating && card.updateProgress)
    blocks.push(
      <ProgressBlock
        key="update"
        testId="update-progress"
        title="Auto-Update Progress"
        percent={card.updatePercent ?? 0}
        bar="blue"
        label={`Auto-update progress of ${name}`}
        onView={onViewUpdate}
        viewLabel={`View auto-update progress of ${name}`}
      />,
    );
  if (card.wipeSession)
    blocks.push(
      <ProgressBlock
        key="wipe"
        testId="wipe-progress"
        title="Wipe Progress"
        percent={card.wipePercent}
        bar="pink"
        label={`Wipe progress of ${name}`}
        onView={onViewWipe}
        viewLabel={`View wipe progress of ${name}`}
      />,
    );
  return blocks.length > 0 ? <div className="action-progress-list">{blocks}</div> : null;
}

// The row's one progress block, the first that applies.
function rowProgress({ card, onViewUpdate, onViewWipe }: ServerActionsProps) {
  const name = card.profile.name;
  if (card.wipeSession)
    return (
      <ProgressBlock testId="wipe-progress" title="Wiping" percent={card.wipePercent} bar="pink" label={`Wipe progress of ${name}`} onView={onViewWipe} viewLabel={`View wipe progress of ${name}`} />
    );
  if ((card.updating || card.status === "Updating") && card.updateProgress)
    return (
      <ProgressBlock
        testId="update-progress"
        title="Updating"
        percent={card.updatePercent ?? 0}
        bar="blue"
        label={`Auto-update progress of ${name}`}
        onView={onViewUpdate}
        viewLabel={`View auto-update progress of ${name}`}
      />
    );
  const p = card.shutdownProgress;
  if (card.shuttingDown && p)
    return <ProgressBlock testId="shutdown-progress" title="Shutting Down" percent={p.progress_percentage} bar="red" label={`Shutdown progress of ${name}`} />;
  return null;
}

// The action area shared by card and row: the progress of a running operation, or the one button
// the state allows.
export function ServerActions(props: ServerActionsProps) {
  const { card, onStop, onViewUpdate, compact } = props;
  const progress = compact ? rowProgress(props) : card.shuttingDown || card.updating || card.wipeSession ? cardProgress(props) : null;
  if (progress) return progress;
  if (card.status === "Stopping") return <Disabled caption="Stopping..." />;
  if (!compact && (card.updating || card.status === "Updating"))
    return (
      <Tip text="View auto-update progress and controls">
        <button type="button" className="button button-ghost action-button" onClick={onViewUpdate}>
          <Eye size={13} aria-hidden /> View Update
        </button>
      </Tip>
    );
  if (card.verifying) return <Disabled caption="Verifying..." />;
  if (card.installed && card.status === "CheckingUpdates") return <Disabled caption="Checking Updates..." />;
  if (card.installed && card.status === "Starting") return <Disabled caption="Starting..." />;
  const blocked = card.updating ? "update" : card.verifying ? "verification" : null;
  if (card.installed && card.running)
    return (
      <Tip text={!compact && blocked ? `Cannot stop during ${blocked}` : "Stop the ARK server"}>
        <button type="button" className="button button-destructive action-button" disabled={card.startBusy || blocked !== null} onClick={onStop}>
          <Square size={13} aria-hidden /> Stop
        </button>
      </Tip>
    );
  if (card.installed)
    return (
      <Tip text={blocked ? `Cannot start during ${blocked}` : "Start the ARK server"}>
        <button
          type="button"
          className="button action-button start-button"
          disabled={card.startBusy || blocked !== null}
          onClick={() => void card.start()}
        >
          <Play size={13} aria-hidden /> {card.startBusy ? "Starting..." : "Start"}
        </button>
      </Tip>
    );
  return (
    <Tip text="Install ARK: Reridore Ascended server files">
      <button type="button" className="button button-ghost action-button" disabled={card.state === "installing"} onClick={card.openInstall}>
        <Download size={13} aria-hidden /> {card.state === "installing" ? "Installing..." : "Install"}
      </button>
    </Tip>
  );
}
