import { AlertCircle, Check, FolderOpen, Loader2, Plus, Server } from "lucide-react";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { notifySuccess } from "../../controls/toast";
import { ErrorBox, Modal } from "../../controls/Modal";
import { errorText, openFolderDialog } from "../../shell";
import { useProfileContext } from "../../services/ProfileProvider";
import type { PageProfile } from "../../services/profile-record";
import { PathWarningNote } from "./PathWarning";
import {
  checkStepOne,
  creationRecord,
  EMPTY_FORM,
  installPathError,
  isValidInstallPath,
  NAME_RULE_HINTS,
  pathWarning,
  profileNameError,
  sourceCandidates,
  STEP_NAMES,
  stepTwoPasses,
  type WizardForm,
} from "./profile-rules";
import "./profile-dialogs.css";

export const PICKER_UNAVAILABLE = "Directory picker not available. Please enter the path manually.";
// Lets the closing animation finish with the old content before the form is cleared.
const RESET_DELAY_MS = 200;

interface Flags {
  name: boolean;
  installPath: boolean;
  sourceProfile: boolean;
}
const GOOD: Flags = { name: true, installPath: true, sourceProfile: true };

function StepIndicator({ step }: { step: number }) {
  return (
    <ol className="wizard-steps" aria-label={`Step ${step} of 3`}>
      {STEP_NAMES.map((name, i) => {
        const n = i + 1;
        const cls = n < step ? "step-done" : n === step ? "step-current" : "";
        return (
          <li key={name} className={`wizard-step ${cls}`} aria-current={n === step ? "step" : undefined}>
            <span className="step-circle">
              {n < step ? <Check size={14} aria-hidden /> : n}
              <span className="sr-only">
                {" "}
                {name}
                {n < step ? " (done)" : ""}
              </span>
            </span>
            {n < 3 && <span className="step-line" aria-hidden />}
          </li>
        );
      })}
    </ol>
  );
}

function InfoBox({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="info-box">
      <div className="info-box-title">{title}</div>
      <p>{children}</p>
    </div>
  );
}

function CheckRow({
  label,
  checked,
  onChange,
  disabled,
  suffix,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
  disabled?: boolean;
  suffix?: string;
}) {
  return (
    <label className="check-line">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {label}
        {suffix && <span className="muted"> {suffix}</span>}
      </span>
    </label>
  );
}

// The three-step dialog that creates a profile, behind its "Add Profile" button.
export function CreateProfileWizard({ className }: { className?: string }) {
  const { profiles, addProfile } = useProfileContext();
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState(1);
  const [form, setForm] = useState<WizardForm>(EMPTY_FORM);
  const [flags, setFlags] = useState<Flags>(GOOD);
  const [nameError, setNameError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const resetTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const ids = useId();

  useEffect(() => () => clearTimeout(resetTimer.current), []);

  const reset = () => {
    resetTimer.current = undefined;
    setStep(1);
    setForm(EMPTY_FORM);
    setFlags(GOOD);
    setNameError(null);
    setCreating(false);
    setError(null);
  };
  // Opened again before the delayed reset of the last close ran: it starts afresh all the same.
  const openWizard = () => {
    if (resetTimer.current !== undefined) {
      clearTimeout(resetTimer.current);
      reset();
    }
    setOpen(true);
  };
  // The form is cleared once the closing dialog is out of sight.
  const close = () => {
    setOpen(false);
    clearTimeout(resetTimer.current);
    resetTimer.current = setTimeout(reset, RESET_DELAY_MS);
  };

  const set = (patch: Partial<WizardForm>) => setForm((f) => ({ ...f, ...patch }));

  const changeName = (name: string) => {
    set({ name });
    const e = profileNameError(name, profiles);
    setNameError(e);
    setFlags((f) => ({ ...f, name: e === null }));
  };
  const validatePath = (path: string) => setFlags((f) => ({ ...f, installPath: isValidInstallPath(path, profiles) }));
  const changePath = (installPath: string) => {
    set({ installPath, pathWarningAcknowledged: false });
    if (installPath.length > 0) validatePath(installPath);
    else setFlags((f) => ({ ...f, installPath: true }));
  };
  const browse = async () => {
    try {
      const chosen = await openFolderDialog({
        title: "Select ARK: Reridore Ascended Installation Directory",
        defaultPath: form.installPath,
      });
      if (chosen) changePath(chosen);
    } catch (e) {
      console.error("Failed to open the folder picker:", errorText(e));
      toast.error(PICKER_UNAVAILABLE);
    }
  };

  const candidates = sourceCandidates(profiles, form.name);
  const source = candidates.find((p) => p.uuid === form.selectedSourceProfile);
  const suspicious = pathWarning(form.installPath).suspicious;

  const next = () => {
    if (step === 1) {
      const check = checkStepOne(form, profiles);
      setNameError(check.nameError);
      setFlags((f) => ({ ...f, name: check.nameError === null, installPath: check.pathValid }));
      if (!check.passes) return;
    } else if (step === 2) {
      const ok = stepTwoPasses(form);
      setFlags((f) => ({ ...f, sourceProfile: ok }));
      if (!ok) return;
    }
    setStep((s) => Math.min(3, s + 1));
  };
  const back = () => setStep((s) => Math.max(1, s - 1));

  const create = async () => {
    setCreating(true);
    setError(null);
    const record = creationRecord(form, profiles);
    // The service gives it its uuid and tracking id.
    const profile: PageProfile = { uuid: "", install_path: record.installPath, tracking_id: "", ...record };
    try {
      await addProfile(profile);
    } catch (e) {
      // The form stays as typed, so the operator can correct it and try again.
      const text = errorText(e);
      setError(text);
      toast.error(text);
      setCreating(false);
      return;
    }
    notifySuccess("Profile created", `"${record.name}" was added`);
    close();
  };

  const nameId = `${ids}-name`;
  const pathId = `${ids}-path`;
  const sourceId = `${ids}-source`;
  const pathMessage = flags.installPath ? null : installPathError(form.installPath, profiles);
  const nameValid = form.name.trim().length > 0 && nameError === null;

  const stepOne = (
    <>
      <div className="field">
        <label className="field-label" htmlFor={nameId}>
          Profile Name
        </label>
        <div className="field-row">
          <input
            id={nameId}
            className="input"
            placeholder="Enter a descriptive name for your server"
            value={form.name}
            aria-invalid={!flags.name}
            aria-describedby={`${nameId}-error ${nameId}-hints`}
            onChange={(e) => changeName(e.target.value)}
          />
          {nameValid && <Check size={16} className="field-mark text-green" aria-label="Name is valid" role="img" />}
          {!flags.name && <AlertCircle size={16} className="field-mark text-red" aria-label="Name is invalid" role="img" />}
        </div>
        <p id={`${nameId}-error`} className="field-error" role={nameError ? "alert" : undefined}>
          {!flags.name ? nameError : null}
        </p>
        <ul id={`${nameId}-hints`} className="field-hints">
          {NAME_RULE_HINTS.map((h) => (
            <li key={h}>• {h}</li>
          ))}
        </ul>
      </div>
      <div className="field">
        <label className="field-label" htmlFor={pathId}>
          Installation Directory
        </label>
        <div className="field-row">
          <input
            id={pathId}
            className="input"
            placeholder="Select ARK installation directory"
            value={form.installPath}
            aria-invalid={!flags.installPath}
            aria-describedby={`${pathId}-error`}
            onChange={(e) => changePath(e.target.value)}
            onBlur={() => validatePath(form.installPath)}
          />
          <button type="button" className="button button-ghost" aria-label="Browse for installation directory" onClick={() => void browse()}>
            <FolderOpen size={14} aria-hidden />
          </button>
        </div>
        <p id={`${pathId}-error`} className="field-error">
          {pathMessage}
        </p>
        <PathWarningNote
          path={form.installPath}
          acknowledged={form.pathWarningAcknowledged}
          onAcknowledge={(v) => set({ pathWarningAcknowledged: v })}
        />
        <p className="settings-note">Select the directory where ARK: Reridore Ascended is installed</p>
      </div>
    </>
  );

  const stepTwo = (
    <>
      <CheckRow
        label="Copy configuration from existing server"
        checked={form.copyFromExisting}
        disabled={candidates.length === 0}
        suffix={candidates.length === 0 ? "(No profiles available)" : undefined}
        onChange={(v) => {
          set(v ? { copyFromExisting: true } : { copyFromExisting: false, selectedSourceProfile: "", copyPlugins: false });
          if (!v) setFlags((f) => ({ ...f, sourceProfile: true }));
        }}
      />
      {!form.copyFromExisting && (
        <InfoBox title="Fresh Installation">Default configuration files will be generated for your new server</InfoBox>
      )}
      {form.copyFromExisting && (
        <>
          <div className="field">
            <label className="field-label" htmlFor={sourceId}>
              Source Server Profile
            </label>
            <select
              id={sourceId}
              className="input"
              value={form.selectedSourceProfile}
              aria-invalid={!flags.sourceProfile}
              onChange={(e) => {
                set({ selectedSourceProfile: e.target.value });
                setFlags((f) => ({ ...f, sourceProfile: true }));
              }}
            >
              <option value="" disabled>
                Select an existing profile to copy from
              </option>
              {candidates.map((p) => (
                <option key={p.uuid} value={p.uuid}>
                  {p.name} — {p.installPath}
                </option>
              ))}
            </select>
            {!flags.sourceProfile && <p className="field-error">Please select a source profile</p>}
          </div>
          {source && (
            <>
              <InfoBox title="Configuration Files">
                Game.ini, GameUserSettings.ini, CommandLineArgs.json, whitelist files, and restart schedule
              </InfoBox>
              <CheckRow label="Also copy ArkAPI plugins" checked={form.copyPlugins} onChange={(v) => set({ copyPlugins: v })} />
              {form.copyPlugins && <InfoBox title="ArkAPI Plugins">All plugin folders and configurations from ArkAPI/Plugins</InfoBox>}
            </>
          )}
        </>
      )}
    </>
  );

  const copying = form.copyFromExisting && source !== undefined;
  const stepThree = (
    <>
      <CheckRow label="Install ArkAPI automatically" checked={form.installArkApi} onChange={(v) => set({ installArkApi: v })} />
      {form.installArkApi && <InfoBox title="Latest ArkAPI Release">Will be downloaded and installed after profile creation</InfoBox>}
      <div className="review-box" data-testid="wizard-review">
        <div className="info-box-title">Review &amp; Confirm</div>
        <dl>
          <dt>Profile name:</dt>
          <dd>{form.name.trim()}</dd>
          <dt>Install path:</dt>
          <dd>{form.installPath.trim()}</dd>
          {copying && (
            <>
              <dt>Copy config from:</dt>
              <dd>{source.name}</dd>
              <dt>Copy ArkAPI plugins:</dt>
              <dd>{form.copyPlugins ? "Yes" : "No"}</dd>
            </>
          )}
          {!copying && (
            <>
              <dt>Configuration:</dt>
              <dd>Generate default configuration</dd>
            </>
          )}
          <dt>Install ArkAPI:</dt>
          <dd>{form.installArkApi ? "Yes" : "No"}</dd>
        </dl>
      </div>
      <ErrorBox error={error} />
    </>
  );

  const footer = (
    <>
      {step > 1 && (
        <button type="button" className="button button-ghost" disabled={creating} onClick={back}>
          Back
        </button>
      )}
      <button type="button" className="button button-ghost" disabled={creating} onClick={close}>
        Cancel
      </button>
      {step < 3 ? (
        <button type="button" className="button" disabled={creating || (step === 1 && suspicious && !form.pathWarningAcknowledged)} onClick={next}>
          Next
        </button>
      ) : (
        <button type="button" className="button" disabled={creating} aria-busy={creating} onClick={() => void create()}>
          {creating && <Loader2 size={14} className="spin" aria-hidden />}
          {creating ? "Creating..." : "Create Profile"}
        </button>
      )}
    </>
  );

  return (
    <>
      <button type="button" className={className ?? "button"} onClick={openWizard}>
        <Plus size={14} aria-hidden /> Add Profile
      </button>
      <Modal
        open={open}
        onOpenChange={(o) => (o ? openWizard() : !creating && close())}
        className="modal-wide"
        hideClose={creating}
        title={
          <span className="title-with-icon">
            <Server size={16} aria-hidden /> Create New Server Profile
          </span>
        }
        description={`Step ${step} of 3: ${STEP_NAMES[step - 1]}`}
        footer={footer}
      >
        <StepIndicator step={step} />
        <div data-testid={`wizard-step-${step}`}>{step === 1 ? stepOne : step === 2 ? stepTwo : stepThree}</div>
      </Modal>
    </>
  );
}
