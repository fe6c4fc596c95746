import { CheckCircle2, Download, FolderOpen, HardDrive, Loader2 } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { LINE_PX, useLineWindow } from "../../controls/line-window";
import { ErrorBox, Modal } from "../../controls/Modal";
import { call, errorText } from "../../shell";
import type { PageProfile } from "../../services/profile-record";
import type { InstallationFlow, InstallationProgress, OutputLine } from "../../services/server-installation-flow";
import "./install-dialog.css";

interface Props {
  profile: PageProfile;
  flow: InstallationFlow;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const GAME = "ARK: Reridore Ascended";
const COPIED_MS = 2000;

// "Cache Size:" as the card shows it: gigabytes with one decimal above 1024 MB.
export function cacheSizeText(mb: number): string {
  return mb > 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${Math.round(mb)} MB`;
}

const STEP_NOTES: Record<string, string[]> = {
  "Downloading Server Files": [
    "• This is the initial download (~12GB)",
    "• Files are being cached for future installations",
    "• Progress updates in real-time as SteamCMD downloads",
  ],
  "Installing Server": [
    "• Copying files from cache to server directory",
    "• This process is much faster than downloading",
    "• Progress updates as files are copied",
  ],
  Complete: ["• Server installation completed successfully!", "• Server files are ready to use", "• You can now start your ARK server"],
};
const DRIVE_STEPS = new Set(["Checking SteamCMD", "SteamCMD Ready", "Checking Cache", "Cache Ready"]);
const BAR_CLASS: Record<string, string> = {
  Complete: "bar-green",
  "Downloading Server Files": "bar-orange",
  "Installing Server": "",
  "Verifying Installation": "bar-purple",
};

function StepIcon({ step }: { step: string }) {
  if (step === "Complete") return <CheckCircle2 size={18} className="text-green" aria-hidden />;
  if (DRIVE_STEPS.has(step)) return <HardDrive size={18} className="text-blue" aria-hidden />;
  if (step === "Downloading SteamCMD" || step === "Downloading Server Files") return <Download size={18} className="text-orange" aria-hidden />;
  return <Loader2 size={18} className="spin" aria-hidden />;
}

function ProgressCard({ progress }: { progress: InstallationProgress }) {
  const pct = Math.max(0, Math.min(100, progress.progress));
  return (
    <section className="install-card" aria-label="Installation Progress" data-testid="install-progress">
      <h3>Installation Progress</h3>
      <div className="install-step">
        <StepIcon step={progress.step} />
        <span className="install-step-name" data-testid="install-step">
          {progress.step}
        </span>
        <span className="badge badge-neutral" data-testid="install-percent">
          {progress.progress.toFixed(1)}%
        </span>
      </div>
      <p className="muted" data-testid="install-message">
        {progress.message}
      </p>
      <div className="bar" role="progressbar" aria-label="Installation progress" aria-valuenow={Math.round(pct)}>
        <div className={`bar-fill ${BAR_CLASS[progress.step] ?? ""}`} style={{ width: `${pct}%` }} />
      </div>
      {STEP_NOTES[progress.step] && (
        <div className="install-notes">
          {STEP_NOTES[progress.step].map((n) => (
            <p key={n}>{n}</p>
          ))}
        </div>
      )}
    </section>
  );
}

function OutputCard({ lines }: { lines: OutputLine[] }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  // A run prints thousands of lines: only those in view are drawn.
  const { ref, onScroll, first, end } = useLineWindow(lines.length);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(lines.map((l) => l.line).join("\n"));
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch (e) {
      console.error("Failed to copy the output:", e);
    }
  };
  return (
    <section className="install-card" aria-label="Output">
      <div className="install-card-head">
        <h3>Output</h3>
        <button type="button" className="button button-ghost button-small" onClick={() => void copy()}>
          {copied ? "Copied!" : "Copy"}
        </button>
      </div>
      <div className="install-output mono" ref={ref} onScroll={onScroll} data-testid="install-output" tabIndex={0} aria-label="SteamCMD output">
        <div style={{ height: first * LINE_PX }} aria-hidden />
        {lines.slice(first, end).map((l, i) => (
          <div key={first + i} className={`install-line ${l.source === "stderr" ? "text-red" : "text-green"}`} data-source={l.source}>
            {l.line}
          </div>
        ))}
        <div style={{ height: (lines.length - end) * LINE_PX }} aria-hidden />
      </div>
    </section>
  );
}

function Details({ profile, flow }: { profile: PageProfile; flow: InstallationFlow }) {
  const info = flow.cacheInfo;
  const cached = info?.exists === true && info.has_executable === true;
  return (
    <section className="install-card" aria-label="Installation Details">
      <h3>Installation Details</h3>
      <dl className="install-details">
        <dt>Profile:</dt>
        <dd>{profile.name}</dd>
        <dt>Install Path:</dt>
        <dd className="mono install-path" title={profile.installPath ?? ""}>
          {profile.installPath ?? ""}
        </dd>
        <dt>Cache Directory:</dt>
        <dd className="mono">{flow.cacheDirectory || "Not set"}</dd>
        {info && (
          <>
            <dt>Server Cache:</dt>
            <dd>
              <span className={`badge ${cached ? "badge-green" : "badge-orange"}`}>{cached ? "Cached" : "Will Download"}</span>
            </dd>
          </>
        )}
        {info?.exists && info.size_mb != null && info.size_mb > 0 && (
          <>
            <dt>Cache Size:</dt>
            <dd>{cacheSizeText(info.size_mb)}</dd>
          </>
        )}
      </dl>
    </section>
  );
}

function Plan({ flow }: { flow: InstallationFlow }) {
  const cached = flow.cacheInfo?.exists === true && flow.cacheInfo.has_executable === true;
  return (
    <section className="install-card" aria-label="What will happen:">
      <h3>What will happen:</h3>
      <ul className="install-plan">
        <li>Download SteamCMD (if not cached)</li>
        <li>{cached ? "Copy ARK server files from cache" : `Download ${GAME} dedicated server to cache (~15-20GB)`}</li>
        <li>Install server files to the specified directory</li>
        <li>Verify installation integrity</li>
      </ul>
      {cached ? (
        <p className="install-hint">
          <strong>Fast installation:</strong> Server files are cached and will be copied quickly. Future server installations will also be fast!
        </p>
      ) : (
        <p className="install-hint">
          This initial download may take 15-30 minutes depending on your internet connection.<strong> Future server installations will be much faster</strong> as
          files will be cached.
        </p>
      )}
    </section>
  );
}

// Installs a profile's server files through the shared SteamCMD cache, asking for the cache folder
// first when none is set.
export function InstallServerDialog({ profile, flow, open, onOpenChange }: Props) {
  const [cacheView, setCacheView] = useState(false);
  const [field, setField] = useState("");
  const [cacheError, setCacheError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const fieldId = useId();

  const close = () => {
    if (flow.installing) return;
    setCacheView(false);
    setField("");
    setCacheError(null);
    flow.reset();
    onOpenChange(false);
  };

  const start = () => {
    if (!flow.cacheDirectory) {
      setCacheView(true);
      return;
    }
    flow.install().catch((e) => console.error("Server installation failed:", e));
  };

  const browse = async () => {
    try {
      const chosen = await call("show_folder_dialog", { title: "Select Cache Directory", defaultPath: "" });
      if (typeof chosen === "string" && chosen) setField(chosen);
    } catch (e) {
      console.error("Failed to open the folder chooser:", e);
    }
  };

  const saveCache = async () => {
    if (!field.trim()) {
      setCacheError("Please select a cache directory");
      return;
    }
    setSaving(true);
    setCacheError(null);
    try {
      await call("set_app_cache_directory", { path: field });
      await flow.reloadCacheDirectory();
      setCacheView(false);
      setField("");
    } catch (e) {
      const text = errorText(e);
      setCacheError(text || "Failed to set cache directory");
    } finally {
      setSaving(false);
    }
  };

  if (cacheView)
    return (
      <Modal
        open={open}
        onOpenChange={(o) => !o && close()}
        closeOnEscape
        hideClose
        className="modal-wide"
        title="Cache Directory Setup"
        description="Please select a directory where SteamCMD and server files will be cached for faster installations."
        footer={
          <>
            <button type="button" className="button button-ghost" disabled={saving} onClick={() => setCacheView(false)}>
              Cancel
            </button>
            <BusyButton busy={saving} label="Set Cache Directory" busyLabel="Setting..." disabled={!field} onClick={() => void saveCache()} />
          </>
        }
      >
        <ErrorBox error={cacheError} />
        <section className="install-card" aria-label="Cache Directory">
          <h3>
            <label htmlFor={fieldId}>Cache Directory</label>
          </h3>
          <p className="muted">Choose a location with sufficient disk space for server downloads and updates.</p>
          <div className="field-row">
            <input id={fieldId} className="input" readOnly placeholder="Select cache directory..." value={field} />
            <button type="button" className="button button-ghost" aria-label="Choose cache directory" onClick={() => void browse()}>
              <FolderOpen size={14} aria-hidden />
            </button>
          </div>
          <div className="install-notes">
            <p>• Recommended: At least 50GB of free space</p>
            <p>• Files will be reused for multiple server installations</p>
          </div>
        </section>
      </Modal>
    );

  const { progress, installing } = flow;
  const idle = !progress && !installing;
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && close()}
      closeOnEscape={!installing}
      hideClose
      className="modal-wide"
      title={`Install ${GAME} Server`}
      description={`Install the dedicated server files for "${profile.name}"`}
      footer={
        idle ? (
          <>
            <button type="button" className="button button-ghost" onClick={close}>
              Cancel
            </button>
            <button type="button" className="button" onClick={start}>
              <Download size={14} aria-hidden /> {flow.cacheDirectory ? "Start Installation" : "Setup & Install"}
            </button>
          </>
        ) : progress?.step === "Complete" && !installing ? (
          <button type="button" className="button button-green" onClick={close}>
            Close
          </button>
        ) : undefined
      }
    >
      <ErrorBox error={flow.error} />
      {!progress && <Details profile={profile} flow={flow} />}
      {progress && <ProgressCard progress={progress} />}
      {flow.output.length > 0 && <OutputCard lines={flow.output} />}
      {!progress && <Plan flow={flow} />}
    </Modal>
  );
}
