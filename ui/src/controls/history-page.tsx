import { ArrowLeft } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { loadProfileNames } from "../services/server-profile-names";
import { call, type ReplyOf } from "../shell";
import { SkeletonRows } from "./list-card";
import "./list-card.css";
import "./history-page.css";

// The head of a history page: back to the server list, the title and what the page holds.
export function HistoryHeader({ title, subtitle }: { title: string; subtitle: string }) {
  const navigate = useNavigate();
  return (
    <div className="players-header">
      <button type="button" className="button button-ghost" onClick={() => navigate("/")}>
        <ArrowLeft size={14} aria-hidden /> Back to Profiles
      </button>
      <div>
        <h1 className="page-title">{title}</h1>
        <p className="muted">{subtitle}</p>
      </div>
    </div>
  );
}

// The card's shape while its first load runs: the filters and eight rows.
export function HistorySkeleton({ filters }: { filters: number }) {
  return (
    <section className="players-card" aria-busy="true">
      <div className="history-skeleton-filters">
        {Array.from({ length: filters }, (_, i) => (
          <div key={i} className="skeleton skeleton-row" />
        ))}
      </div>
      <SkeletonRows rows={8} />
    </section>
  );
}

export function ProfileFilter({ options, value, onChange }: { options: readonly { uuid: string; label: string }[]; value: string; onChange: (v: string) => void }) {
  return (
    <select className="filter-select" aria-label="Profile filter" value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="all">All Profiles</option>
      {options.map((p) => (
        <option key={p.uuid} value={p.uuid}>
          {p.label}
        </option>
      ))}
    </select>
  );
}

// A history page's rows and the profile names, both read when it opens; `reread` reads the rows
// again (one read at a time) and only logs a failure, since the rows shown stay valid.
export function useHistoryRows<N extends "get_all_crash_events" | "get_all_auto_update_sessions">(command: N, failure: string) {
  const [rows, setRows] = useState<ReplyOf<N>>([]);
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const [loading, setLoading] = useState(true);
  const mounted = useRef(true);
  const reading = useRef(false);

  const read = useCallback(
    () =>
      call(command, {}).then((r) => {
        if (mounted.current) setRows(r);
      }),
    [command],
  );

  useEffect(() => {
    mounted.current = true;
    const first = read().catch((e) => {
      console.error(`${failure}:`, e);
      toast.error(failure);
    });
    const profiles = loadProfileNames().then((m) => mounted.current && setNames(m));
    void Promise.all([first, profiles]).finally(() => mounted.current && setLoading(false));
    return () => {
      mounted.current = false;
    };
  }, [read, failure]);

  // A change heard while a read runs may have come after that read's answer: read once more.
  const again = useRef(false);
  const reread = useCallback(() => {
    if (reading.current) {
      again.current = true;
      return;
    }
    reading.current = true;
    const run = (): Promise<void> =>
      read()
        .catch((e) => console.error(`${failure}:`, e))
        .then(() => {
          if (!again.current || !mounted.current) return;
          again.current = false;
          return run();
        });
    void run().finally(() => (reading.current = false));
  }, [read, failure]);

  return { rows, names, loading, reread };
}
