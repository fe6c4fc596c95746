import "./sync.css";
import * as Progress from "@radix-ui/react-progress";
import { Check, Loader2, X } from "lucide-react";
import { syncOutcome, syncPercent, type SyncProgress, type SyncResult } from "./sync-progress";

export interface SyncProgressViewProps {
  // While the run goes on: where it is. Once results are given, they are shown instead.
  progress: SyncProgress | null;
  results: SyncResult[] | null;
  // The running headline ("Syncing settings..." unless the dialog says otherwise).
  runningText?: string;
}

export function SyncProgressBar({ percent, label }: { percent: number; label: string }) {
  return (
    <Progress.Root className="progress sync-progress-bar" value={percent} aria-label={label}>
      <Progress.Indicator className="progress-indicator" style={{ transform: `translateX(-${100 - percent}%)` }} />
    </Progress.Root>
  );
}

export function SyncProgressView({ progress, results, runningText = "Syncing settings..." }: SyncProgressViewProps) {
  if (results) return <SyncResultsView results={results} />;
  if (!progress) return null;
  const percent = syncPercent(progress);
  return (
    <div className="sync-progress" role="status" aria-live="polite">
      <div className="sync-progress-head">
        <span>
          <Loader2 size={14} className="spin" aria-hidden="true" /> {runningText}
        </span>
        <span className="sync-percent" data-testid="sync-percent">
          {percent}%
        </span>
      </div>
      <SyncProgressBar percent={percent} label="Sync progress" />
      <p className="small">
        Syncing "{progress.currentSetting}" to {progress.currentProfile}
      </p>
      <div className="sync-profile-progress">
        <div className="sync-subhead">Profile Progress</div>
        <ul className="sync-list-plain">
          {progress.profiles.map((p) => (
            <li key={p.profileUuid}>
              <span>{p.profileName}</span>
              <span className="muted small">
                {p.completed}/{p.total}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

export function SyncResultsView({ results }: { results: SyncResult[] }) {
  const o = syncOutcome(results);
  return (
    <div className="sync-results" data-testid="sync-results" data-state={o.state}>
      <div className={`sync-outcome sync-outcome-${o.state}`} role="status">
        {o.state === "complete" ? <Check size={16} aria-hidden="true" /> : <X size={16} aria-hidden="true" />}
        <div>
          <div className="sync-outcome-title">{o.title}</div>
          <div className="small">{o.detail}</div>
        </div>
      </div>
      <div className="sync-counts">
        <div>
          <div className="sync-count">{o.succeeded}</div>
          <div className="muted small">Succeeded</div>
        </div>
        <div>
          <div className="sync-count">{o.failed}</div>
          <div className="muted small">Failed</div>
        </div>
      </div>
      <ul className="sync-list-plain sync-result-list">
        {results.map((r) => (
          <li key={r.profileUuid} data-profile={r.profileName}>
            <div>
              <strong>{r.profileName}</strong>{" "}
              <span className="small">
                {r.successCount} synced{r.failureCount > 0 ? `, ${r.failureCount} failed` : ""}
              </span>
            </div>
            {r.settingResults
              .filter((s) => !s.success)
              .map((s) => (
                <div key={s.settingId} className="small sync-error">
                  {s.settingId}: {s.error || "Unknown error"}
                </div>
              ))}
          </li>
        ))}
      </ul>
    </div>
  );
}
