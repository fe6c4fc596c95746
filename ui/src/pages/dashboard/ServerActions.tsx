import { Download, Eye, Play, Square } from "lucide-react";
import type { ReactElement } from "react";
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

type Blocks = Record<"shutdown" | "update" | "wipe", (title: string) => ReactElement>;

// The three progress blocks, each under the title the card or the row gives it.
function progressBlocks({ card, onViewUpdate, onViewWipe }: ServerActionsProps): Blocks {
  const name = card.profile.name;
  return {
    shutdown: (title) => (
      <ProgressBlock
        key="shutdown"
        testId="shutdown-progress"
        title={title}
        percent={card.shutdownProgress?.progress_percentage ?? 0}
        bar="red"
        label={`Shutdown progress of ${name}`}
      />
    ),
    update: (title) => (
      <ProgressBlock
        key="update"
        testId="update-progress"
        title={title}
        percent={card.updatePercent ?? 0}
        bar="blue"
        label={`Auto-update progress of ${name}`}
        onView={onViewUpdate}
        viewLabel={`View auto-update progress of ${name}`}
      />
    ),
    wipe: (title) => (
      <ProgressBlock
        key="wipe"
        testId="wipe-progress"
        title={title}
        percent={card.wipePercent}
        bar="pink"
        label={`Wipe progress of ${name}`}
        onView={onViewWipe}
        viewLabel={`View wipe progress of ${name}`}
      />
    ),
  };
}

// The card shows every block that applies; null when none does.
function cardProgress(props: ServerActionsProps) {
  const { card } = props;
  const b = progressBlocks(props);
  const blocks: ReactElement[] = [];
  if (card.shuttingDown && card.shutdownProgress && !card.updating && !card.wiping) blocks.push(b.shutdown("Shutdown Progress"));
  if (card.updating && card.updateProgress) blocks.push(b.update("Auto-Update Progress"));
  if (card.wipeSession) blocks.push(b.wipe("Wipe Progress"));
  return blocks.length > 0 ? <div className="action-progress-list">{blocks}</div> : null;
}

// The row shows the first block that applies.
function rowProgress(props: ServerActionsProps) {
  const { card } = props;
  const b = progressBlocks(props);
  if (card.wipeSession) return b.wipe("Wiping");
  if ((card.updating || card.status === "Updating") && card.updateProgress) return b.update("Updating");
  if (card.shuttingDown && card.shutdownProgress) return b.shutdown("Shutting Down");
  return null;
}

// The action area shared by card and row: the progress of a running operation, or the one button
// the state allows.
export function ServerActions(props: ServerActionsProps) {
  const { card, onStop, onViewUpdate, compact } = props;
  if (card.stopOverdue)
    return (
      <Tip text="The server did not stop in time: end its process">
        <button type="button" className="button button-destructive action-button" onClick={() => void card.kill()}>
          <Square size={13} aria-hidden /> Kill Process
        </button>
      </Tip>
    );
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
