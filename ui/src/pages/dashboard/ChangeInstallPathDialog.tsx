import { FolderOpen } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { notifyError, notifySuccess } from "../../controls/toast";
import { call, errorText, openFolderDialog } from "../../shell";
import type { PageProfile } from "../../services/profile-record";
import { PathWarningNote } from "./PathWarning";
import {
  DEFAULT_PATH_OPTIONS,
  newPathError,
  pathChangeNotes,
  pathChangeSteps,
  pathChangeSuccessText,
  pathWarning,
  toggleOption,
  type PathChangeOptions,
} from "./profile-rules";
import "./profile-dialogs.css";

interface Props {
  profile: PageProfile;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // Runs after the back end moved the profile, before the dialog closes.
  onChanged: () => Promise<void> | void;
}

const ROWS: { key: keyof PathChangeOptions; title: string; text: (o: PathChangeOptions) => string }[] = [
  {
    key: "copyEntireInstall",
    title: "Copy entire server installation",
    text: () => "Copy all server files, configs, and plugins from the current installation (includes everything below)",
  },
  {
    key: "copyConfigs",
    title: "Copy existing configuration files",
    text: () => "Copy GameUserSettings.ini, Game.ini, and CommandLineArgs.json from staging_configs",
  },
  {
    key: "copyPlugins",
    title: "Copy ArkAPI plugins folder",
    text: () => "Copy the Plugins folder from the current ArkAPI installation",
  },
  {
    key: "installArkApi",
    title: "Install ArkAPI at new location",
    text: (o) =>
      `Download and install the latest version of ArkAPI ${o.copyEntireInstall ? "(will overwrite if already exists in copied files)" : "to the new installation path"}`,
  },
];

// Points a profile at another installation folder, optionally bringing its files along.
export function ChangeInstallPathDialog({ profile, open, onOpenChange, onChanged }: Props) {
  const current = profile.installPath ?? "";
  const [newPath, setNewPath] = useState(current);
  const [options, setOptions] = useState<PathChangeOptions>(DEFAULT_PATH_OPTIONS);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [acknowledged, setAcknowledged] = useState(false);
  const id = useId();

  useEffect(() => {
    if (!open) return;
    setNewPath(current);
    setOptions(DEFAULT_PATH_OPTIONS);
    setError(null);
    setAcknowledged(false);
    setConfirming(false);
    // Only an opening resets: the record changes under an open dialog once its move is stored.
  }, [open]);

  const choose = (path: string) => {
    setNewPath(path);
    setError(null);
    setAcknowledged(false);
  };
  const browse = async () => {
    try {
      const chosen = await openFolderDialog({ title: "Select New Installation Directory", defaultPath: newPath });
      if (chosen) choose(chosen);
    } catch (e) {
      console.error("Failed to select directory:", errorText(e));
      toast.error("Failed to select directory");
    }
  };

  const trimmed = newPath.trim();
  const suspicious = pathWarning(trimmed).suspicious;
  const canChange = !busy && trimmed.length > 0 && trimmed !== current && (!suspicious || acknowledged);

  const requestChange = () => {
    const refused = newPathError(newPath, current);
    if (refused) {
      setError(refused);
      return;
    }
    setConfirming(true);
  };

  const proceed = async () => {
    setConfirming(false);
    setBusy(true);
    setError(null);
    try {
      await call("change_install_path", {
        profileUuid: profile.uuid,
        newInstallPath: trimmed,
        copyConfigs: options.copyConfigs,
        copyEntireInstall: options.copyEntireInstall,
        copyPlugins: options.copyPlugins,
        shouldInstallArkapi: options.installArkApi,
      });
    } catch (e) {
      // The path and the options stay, so the operator can pick another folder and retry.
      setError(`Failed to change installation path: ${errorText(e)}`);
      notifyError("change installation path", e);
      setBusy(false);
      return;
    }
    notifySuccess("Installation path changed successfully", pathChangeSuccessText(options));
    try {
      await onChanged();
    } catch (e) {
      console.error("Failed to reload the moved profile:", errorText(e));
    }
    setBusy(false);
    onOpenChange(false);
  };

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(o) => !busy && onOpenChange(o)}
        hideClose={busy}
        className="modal-wide"
        title="Change Installation Path"
        description={`Change the installation directory for "${profile.name}". The directory structure and configuration files will be set up at the new location.`}
        footer={
          <>
            <button type="button" className="button button-ghost" disabled={busy} onClick={() => onOpenChange(false)}>
              Cancel
            </button>
            <BusyButton busy={busy} label="Change Path" busyLabel="Changing Path..." disabled={!canChange} onClick={requestChange} />
          </>
        }
      >
        <div className="field">
          <span className="field-label">Current Installation Path</span>
          <p className="path-line mono" data-testid="current-install-path">
            {current}
          </p>
        </div>
        <div className="field">
          <label className="field-label" htmlFor={id}>
            New Installation Path
          </label>
          <div className="field-row">
            <input
              id={id}
              className="input"
              placeholder="No path selected"
              value={newPath}
              disabled={busy}
              onChange={(e) => choose(e.target.value)}
            />
            <button type="button" className="button button-ghost" disabled={busy} onClick={() => void browse()}>
              <FolderOpen size={14} aria-hidden /> Browse
            </button>
          </div>
          <ErrorBox error={error} />
        </div>
        <PathWarningNote path={trimmed} acknowledged={acknowledged} onAcknowledge={setAcknowledged} disabled={busy} />
        <div className="option-rows" role="group" aria-label="Options">
          {ROWS.map((row) => {
            const locked = options.copyEntireInstall && (row.key === "copyConfigs" || row.key === "copyPlugins");
            const disabled = busy || locked;
            return (
              <label key={row.key} className={`option-row ${disabled ? "option-row-disabled" : ""}`}>
                <input
                  type="checkbox"
                  checked={options[row.key]}
                  disabled={disabled}
                  onChange={() => setOptions((o) => toggleOption(o, row.key))}
                />
                <span className="option-row-text">
                  <span>{row.title}</span>
                  <small>{row.text(options)}</small>
                </span>
              </label>
            );
          })}
        </div>
        <div className="note-amber">
          <p className="note-title">Important Notes:</p>
          {pathChangeNotes(options).map((n) => (
            <p key={n}>{n}</p>
          ))}
        </div>
      </Modal>
      <Modal
        open={confirming}
        onOpenChange={setConfirming}
        title="Confirm Installation Path Change"
        description={
          <>
            You are about to change the installation path for <strong>{profile.name}</strong>.
          </>
        }
        footer={
          <>
            <button type="button" className="button button-ghost" onClick={() => setConfirming(false)}>
              Cancel
            </button>
            <button type="button" className="button" onClick={() => void proceed()}>
              Proceed with Change
            </button>
          </>
        }
      >
        <div className="review-box" data-testid="path-change-summary">
          <dl>
            <dt>From:</dt>
            <dd className="mono">{current}</dd>
            <dt>To:</dt>
            <dd className="mono">{trimmed}</dd>
          </dl>
        </div>
        <p className="note-title">The following will happen:</p>
        <ul data-testid="path-change-steps">
          {pathChangeSteps(options).map((s) => (
            <li key={s}>{s}</li>
          ))}
        </ul>
        <p className="text-amber">Make sure the server is stopped before proceeding!</p>
      </Modal>
    </>
  );
}
