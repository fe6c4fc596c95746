import { Download, Play, Square } from "lucide-react";
import { Tip } from "./card-parts";
import type { ServerCardModel } from "./use-server-card";

function Disabled({ caption }: { caption: string }) {
  return (
    <button type="button" className="button button-ghost action-button" disabled>
      {caption}
    </button>
  );
}

// The action area shared by card and row: a shutdown's progress, or the one button the state
// allows.
export function ServerActions({ card, onStop, compact }: { card: ServerCardModel; onStop: () => void; compact?: boolean }) {
  const p = card.shutdownProgress;
  if (card.shuttingDown && p) {
    const pct = Math.round(p.progress_percentage);
    return (
      <div className="action-progress" data-testid="shutdown-progress">
        <div className="action-progress-head">
          <span>{compact ? "Shutting Down" : "Shutdown Progress"}</span>
          <span>{pct}%</span>
        </div>
        <div className="bar" role="progressbar" aria-label={`Shutdown progress of ${card.profile.name}`} aria-valuenow={pct}>
          <div className="bar-fill bar-red" style={{ width: `${Math.min(100, p.progress_percentage)}%` }} />
        </div>
      </div>
    );
  }
  if (card.status === "Stopping") return <Disabled caption="Stopping..." />;
  if (card.verifying) return <Disabled caption="Verifying..." />;
  if (card.installed && card.status === "CheckingUpdates") return <Disabled caption="Checking Updates..." />;
  if (card.installed && card.status === "Starting") return <Disabled caption="Starting..." />;
  if (card.installed && card.running)
    return (
      <Tip text="Stop the ARK server">
        <button type="button" className="button button-destructive action-button" disabled={card.startBusy} onClick={onStop}>
          <Square size={13} aria-hidden /> Stop
        </button>
      </Tip>
    );
  if (card.installed)
    return (
      <Tip text="Start the ARK server">
        <button type="button" className="button action-button start-button" disabled={card.startBusy} onClick={() => void card.start()}>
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
