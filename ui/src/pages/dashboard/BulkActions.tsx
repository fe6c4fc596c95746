import { useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Modal } from "../../controls/Modal";
import { toggleChoiceSet, withShown } from "../../controls/pick-list";
import { call, errorText } from "../../shell";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import type { PageProfile } from "../../services/profile-record";
import { bulkCandidates, type ListEntry } from "./view-settings";
import type { BulkShutdownResult, BulkStartResult } from "../../shell/contract";
import "./install-dialog.css";

type Mode = "immediate" | "graceful" | "kill";
// What the toast takes of a bulk start's or shutdown's result.
type BulkResult = Pick<BulkStartResult | BulkShutdownResult, "failed" | "errors">;

const MODES: { mode: Mode; title: string; text: string; tone: string }[] = [
  { mode: "immediate", title: "Shutdown Now", text: "Save world, then stop server immediately.", tone: "blue" },
  { mode: "graceful", title: "Graceful Shutdown", text: "Send countdown via RCON, save world, then stop.", tone: "yellow" },
  { mode: "kill", title: "Kill Process", text: "End process immediately. No save or warnings.", tone: "red" },
];

// The visible candidates: names containing the trimmed search, case aside.
export function visibleCandidates(candidates: PageProfile[], search: string): PageProfile[] {
  const q = search.trim().toLowerCase();
  return q ? candidates.filter((c) => c.name.toLowerCase().includes(q)) : candidates;
}

// The error toast of a bulk run that failed or reported failed servers; nothing otherwise.
export function bulkFailure(title: string, result: BulkResult | null, error?: unknown): { title: string; description: string } | null {
  if (error !== undefined) return { title, description: errorText(error) };
  if (!result || result.failed <= 0) return null;
  return { title, description: result.errors.join("\n") };
}

function counted(label: string, n: number): string {
  return n > 0 ? `${label} (${n})` : `${label} `;
}

function ServerPicker({
  candidates,
  selected,
  setSelected,
  search,
  setSearch,
}: {
  candidates: PageProfile[];
  selected: Set<string>;
  setSelected: (s: Set<string>) => void;
  search: string;
  setSearch: (s: string) => void;
}) {
  const visible = visibleCandidates(candidates, search);
  const ids = visible.map((c) => c.uuid);
  return (
    <div className="bulk-picker">
      <input className="input" aria-label="Search servers" placeholder="Search servers..." value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="bulk-picker-buttons">
        <button type="button" className="button button-ghost button-small" onClick={() => setSelected(withShown(selected, ids, true))}>
          Select
        </button>
        <button type="button" className="button button-ghost button-small" onClick={() => setSelected(withShown(selected, ids, false))}>
          Unselect
        </button>
        <button type="button" className="button button-ghost button-small" onClick={() => setSelected(new Set())}>
          Clear
        </button>
      </div>
      <div className="bulk-list" role="group" aria-label="Servers">
        {visible.length === 0 ? (
          <p className="muted">No servers match your search</p>
        ) : (
          visible.map((c) => (
            <label key={c.uuid} className="bulk-row">
              <input type="checkbox" checked={selected.has(c.uuid)} onChange={() => setSelected(toggleChoiceSet(selected, c.uuid))} />
              <span>{c.name}</span>
            </label>
          ))
        )}
      </div>
    </div>
  );
}

function BulkModal(props: {
  open: boolean;
  onClose: () => void;
  title: string;
  description: string;
  confirm: ReactNode;
  children: ReactNode;
}) {
  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => !o && props.onClose()}
      closeOnEscape
      title={props.title}
      description={props.description}
      footer={
        <>
          <button type="button" className="button button-ghost" onClick={props.onClose}>
            Cancel
          </button>
          {props.confirm}
        </>
      }
    >
      {props.children}
    </Modal>
  );
}

// The dashboard header's bulk Start, Stop and Verify / Update buttons and their dialogs.
export function BulkActions({ entries, onVerified }: { entries: ListEntry[]; onVerified: () => void }) {
  const { getStatus, refreshAllStatuses } = useGlobalServerStatus();
  const candidates = useMemo(() => bulkCandidates(entries), [entries]);
  const [busy, setBusy] = useState(false);
  const [open, setOpen] = useState<"start" | "stop" | "verify" | null>(null);
  // The candidates as they were at opening: a server that changed meanwhile is still offered.
  const [offered, setOffered] = useState<PageProfile[]>([]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [search, setSearch] = useState("");
  const [verifySearch, setVerifySearch] = useState("");
  const [mode, setMode] = useState<Mode>("immediate");
  const [restart, setRestart] = useState(false);
  const [updates, setUpdates] = useState(false);
  const [reason, setReason] = useState("");

  const openDialog = (kind: "start" | "stop" | "verify") => {
    setOffered(candidates[kind]);
    setSelected(new Set(candidates[kind].map((c) => c.uuid)));
    if (kind !== "verify") setSearch("");
    if (kind === "stop") {
      setMode("immediate");
      setRestart(false);
      setUpdates(false);
      setReason("");
    }
    setOpen(kind);
  };
  const close = () => setOpen(null);
  const chosen = () => offered.filter((c) => selected.has(c.uuid));

  const report = (title: string, result: BulkResult | null, error?: unknown) => {
    if (result?.errors.length) console.error(`${title}:`, result.errors);
    const failure = bulkFailure(title, result, error);
    if (failure) toast.error(failure.title, { description: failure.description });
  };

  const runStart = async () => {
    const uuids = chosen().map((c) => c.uuid);
    close();
    if (uuids.length === 0) return;
    setBusy(true);
    try {
      report("Failed to start servers", await call("bulk_start_servers", { options: { profileUuids: uuids } }));
    } catch (e) {
      console.error("Bulk start failed:", e);
      report("Failed to start servers", null, e);
    } finally {
      setBusy(false);
    }
  };

  const runStop = async () => {
    const uuids = chosen().map((c) => c.uuid);
    close();
    if (uuids.length === 0) return;
    setBusy(true);
    try {
      const result = await call("bulk_shutdown_servers", {
        options: { profileUuids: uuids, mode, restartAfterShutdown: restart, checkForUpdates: updates, reason: reason.trim() || null },
      });
      await refreshAllStatuses().catch(() => undefined);
      report("Failed to stop servers", result);
    } catch (e) {
      console.error("Bulk shutdown failed:", e);
      report("Failed to stop servers", null, e);
    } finally {
      setBusy(false);
    }
  };

  const runVerify = async () => {
    const servers = chosen().filter((c) => c.installPath && c.name);
    close();
    if (servers.length === 0) return;
    setBusy(true);
    toast.info("Starting bulk verification", { description: `Verifying ${servers.length} server(s) in parallel...` });
    const outcomes = await Promise.allSettled(
      servers.map(async (c) => {
        if ((c.trackingId ? getStatus(c.trackingId) : "Offline") !== "Offline") return "skipped";
        try {
          await call("verify_server_files", { profileUuid: c.uuid });
          return "verified";
        } catch (e) {
          console.error(`Verification of ${c.name} failed:`, e);
          return "failed";
        }
      }),
    );
    const count = (k: string) => outcomes.filter((o) => (o.status === "fulfilled" ? o.value : "failed") === k).length;
    await refreshAllStatuses().catch(() => undefined);
    onVerified();
    setBusy(false);
    toast("Verification complete", { description: `${count("verified")} verified, ${count("skipped")} skipped, ${count("failed")} failed` });
  };

  const picker = (
    <ServerPicker
      candidates={offered}
      selected={selected}
      setSelected={setSelected}
      search={open === "verify" ? verifySearch : search}
      setSearch={open === "verify" ? setVerifySearch : setSearch}
    />
  );
  const n = chosen().length;
  const modeTitle = MODES.find((m) => m.mode === mode)!.title;
  return (
    <>
      <button type="button" className="button button-ghost" disabled={busy || candidates.start.length === 0} onClick={() => openDialog("start")}>
        Start
      </button>
      <button type="button" className="button button-ghost" disabled={busy || candidates.stop.length === 0} onClick={() => openDialog("stop")}>
        Stop
      </button>
      <button type="button" className="button button-ghost" disabled={busy || candidates.verify.length === 0} onClick={() => openDialog("verify")}>
        Verify / Update
      </button>
      <BulkModal
        open={open === "start"}
        onClose={close}
        title="Start Servers"
        description="Select which offline servers to start now."
        confirm={
          <button type="button" className="button" disabled={n === 0} onClick={() => void runStart()}>
            {counted("Start", n)}
          </button>
        }
      >
        {picker}
      </BulkModal>
      <BulkModal
        open={open === "stop"}
        onClose={close}
        title="Stop Selected Servers"
        description="Choose how to stop the selected servers. Graceful shutdown sends countdown messages, saves the world, then stops. Immediate saves the world, then stops. Kill ends the process without saving."
        confirm={
          <button
            type="button"
            className={`button ${mode === "kill" ? "button-destructive" : mode === "graceful" ? "button-yellow" : ""}`}
            disabled={n === 0}
            onClick={() => void runStop()}
          >
            {n > 0 ? `${modeTitle} (${n})` : modeTitle}
          </button>
        }
      >
        <h3 className="bulk-heading">Servers</h3>
        {picker}
        <div className="bulk-modes" role="radiogroup" aria-label="Shutdown mode">
          {MODES.map((m) => (
            <button
              key={m.mode}
              type="button"
              role="radio"
              aria-checked={mode === m.mode}
              className={`bulk-mode ${mode === m.mode ? `bulk-mode-on bulk-mode-${m.tone}` : ""}`}
              onClick={() => setMode(m.mode)}
            >
              <strong>{m.title}</strong>
              <small>{m.text}</small>
            </button>
          ))}
        </div>
        <label className="bulk-row">
          <input type="checkbox" checked={restart} onChange={(e) => setRestart(e.target.checked)} />
          <span>
            Restart After Shutdown <small className="muted">Start the servers again once shutdown completes</small>
          </span>
        </label>
        <label className="bulk-row">
          <input type="checkbox" checked={updates} onChange={(e) => setUpdates(e.target.checked)} />
          <span>
            Check for Game Updates <small className="muted">Check for and apply game updates after shutdown</small>
          </span>
        </label>
        <label className="bulk-reason">
          <span>Shutdown reason (optional)</span>
          <input
            className="input"
            placeholder="e.g., Applying system updates"
            value={reason}
            disabled={mode !== "graceful"}
            onChange={(e) => setReason(e.target.value)}
          />
        </label>
      </BulkModal>
      <BulkModal
        open={open === "verify"}
        onClose={close}
        title="Verify Server Files"
        description="Select which offline servers to verify. This will check and repair game files."
        confirm={
          <button type="button" className="button" disabled={n === 0} onClick={() => void runVerify()}>
            {counted("Verify", n)}
          </button>
        }
      >
        {picker}
      </BulkModal>
    </>
  );
}
