import { Loader2 } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { Modal } from "../../controls/Modal";
import { notifyError, notifySuccess } from "../../controls/toast";
import { errorText } from "../../shell";
import { useInstalledPlugins, useServersWithPlugin } from "./plugin-parts";
import type { ServerWithPlugin } from "./remover-rules";
import "./plugins.css";

export interface Progress {
  current: number;
  total: number;
}

// The progress step the plugin dialogs share: the count moves as each server's call ends.
export function ProgressStep({ text, progress }: { text: string; progress: Progress }) {
  const percent = progress.total > 0 ? Math.round((100 * progress.current) / progress.total) : 0;
  return (
    <div className="plugin-progress">
      <Loader2 size={24} className="spin" aria-hidden="true" />
      <p>{text}</p>
      <p className="small" data-testid="plugin-progress-count">
        {progress.current} of {progress.total} servers
      </p>
      <div className="plugin-bar" role="progressbar" aria-label={text} aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.current}>
        <div className="plugin-bar-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export type PluginStep = "select" | "preview" | "progress" | "results";
export type Summary = { headline: string; counts: string; failed: number };

// The frame of the plugin dialogs: one description per step, no closing while a step runs.
export function PluginStepFrame({
  open,
  title,
  step,
  descriptions,
  onOpenChange,
  onClose,
  footer,
  children,
}: {
  open: boolean;
  title: string;
  step: PluginStep;
  descriptions: Record<PluginStep, string>;
  onOpenChange: (open: boolean) => void;
  onClose: () => void;
  footer: ReactNode;
  children: ReactNode;
}) {
  return (
    <Modal
      open={open}
      onOpenChange={(next) => (next ? onOpenChange(true) : onClose())}
      title={title}
      description={descriptions[step]}
      className="plugin-dialog"
      hideClose={step === "progress"}
      footer={footer}
    >
      {children}
    </Modal>
  );
}

// The headline and count line of a results step.
export function ResultHeadline({ summary }: { summary: Summary }) {
  return (
    <div className={summary.failed === 0 ? "plugin-headline ok" : "plugin-headline failed"} role="status">
      <p className="plugin-section-title">{summary.headline}</p>
      <p className="small">{summary.counts}</p>
    </div>
  );
}

// The results step: its headline, then one row per server.
export function ResultsStep({ summary, children }: { summary: Summary; children: ReactNode }) {
  return (
    <>
      <ResultHeadline summary={summary} />
      <ul className="plugin-server-list" aria-label="Results">
        {children}
      </ul>
    </>
  );
}

// The select step's buttons: Preview once the step has what the run needs.
export function SelectFooter({ onCancel, enabled, onPreview }: { onCancel: () => void; enabled: boolean; onPreview: () => void }) {
  return (
    <>
      <button className="button button-ghost" onClick={onCancel}>
        Cancel
      </button>
      <button className="button" disabled={!enabled} onClick={onPreview}>
        Preview
      </button>
    </>
  );
}

export function ResultFooter({ failed, onClose }: { failed: number; onClose: () => void }) {
  return (
    <button className="button" onClick={onClose}>
      {failed === 0 ? "Done" : "Close"}
    </button>
  );
}

// Runs `one` for each target in order, reporting the count as each ends; a target that fails
// becomes its failed row and the rest still run.
export async function eachInTurn<T, R>(targets: readonly T[], one: (t: T) => Promise<R[]>, failed: (t: T, error: string) => R, onProgress: (p: Progress) => void): Promise<R[]> {
  const done: R[] = [];
  onProgress({ current: 0, total: targets.length });
  for (const [i, t] of targets.entries()) {
    try {
      const rows = await one(t);
      done.push(...(rows.length ? rows : [failed(t, "No result")]));
    } catch (e) {
      done.push(failed(t, errorText(e)));
    }
    onProgress({ current: i + 1, total: targets.length });
  }
  return done;
}

// The toast that ends a run: success without failures, else the error with the counts.
export function notifySummary(summary: Summary): void {
  if (summary.failed === 0) notifySuccess(summary.headline, summary.counts);
  else notifyError(summary.headline, summary.counts);
}

// The steps of a dialog that runs on servers holding one installed plugin: the plugin, the chosen
// servers, the run's progress and its rows. `close` is refused while the run goes on and clears
// the dialog's own fields through `reset`.
export function usePluginRun<R>(open: boolean, onOpenChange: (open: boolean) => void, reset: () => void) {
  const plugins = useInstalledPlugins(open);
  const [step, setStep] = useState<PluginStep>("select");
  const [plugin, setPlugin] = useState("");
  const servers = useServersWithPlugin(plugin);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [progress, setProgress] = useState<Progress>({ current: 0, total: 0 });
  const [results, setResults] = useState<R[]>([]);

  const listed = servers ?? [];
  const targets = useMemo(() => listed.filter((s) => selected.has(s.profile_uuid)), [listed, selected]);
  const fullName = plugins?.find((p) => p.name === plugin)?.full_name || plugin;

  function choosePlugin(name: string) {
    setPlugin(name);
    setSelected(new Set());
  }

  function close() {
    if (step === "progress") return;
    setStep("select");
    setPlugin("");
    setSelected(new Set());
    reset();
    setProgress({ current: 0, total: 0 });
    setResults([]);
    onOpenChange(false);
  }

  async function run(one: (server: ServerWithPlugin) => Promise<R[]>, failed: (server: ServerWithPlugin, error: string) => R, summarize: (rows: R[]) => Summary) {
    setStep("progress");
    const done = await eachInTurn(targets, one, failed, setProgress);
    setResults(done);
    setStep("results");
    notifySummary(summarize(done));
  }

  return { plugins, step, setStep, plugin, choosePlugin, servers, listed, selected, setSelected, targets, fullName, progress, results, close, run };
}
