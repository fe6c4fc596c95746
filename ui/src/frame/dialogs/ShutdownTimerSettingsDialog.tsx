import { Trash2 } from "lucide-react";
import { useEffect, useId, useState, type KeyboardEvent, type ReactNode } from "react";
import { BusyButton, ConfirmDialog } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import { useSettings } from "../../services/SettingsProvider";
import type { MenuDialogProps } from "../menu-dialog";
import "./global-dialogs.css";
import { addPercentage, completeShutdownSettings, DEFAULT_SHUTDOWN_TIMER, remainingTime, type ShutdownTimerSettings } from "./shutdown-timer";

type TextKey = { [K in keyof ShutdownTimerSettings]: ShutdownTimerSettings[K] extends string ? K : never }[keyof ShutdownTimerSettings];

const Ph = ({ children }: { children: string }) => <code>{children}</code>;

function Card({ title, description, children }: { title: string; description: ReactNode; children: ReactNode }) {
  return (
    <section className="alert-card" aria-label={title}>
      <h3 className="settings-section-title">{title}</h3>
      <p className="muted">{description}</p>
      {children}
    </section>
  );
}

export function ShutdownTimerSettingsDialog({ open, onOpenChange }: MenuDialogProps) {
  const settings = useSettings();
  const [form, setForm] = useState<ShutdownTimerSettings>(DEFAULT_SHUTDOWN_TIMER);
  const [changed, setChanged] = useState(false);
  const [saving, setSaving] = useState(false);
  const [typed, setTyped] = useState("");
  const [typedError, setTypedError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const ids = { slider: useId(), percent: useId() };
  const { getServerShutdownSettings, clearError } = settings;

  useEffect(() => {
    if (open) return;
    clearError();
    setConfirming(false);
    setTyped("");
    setTypedError(null);
    // Cleared on closing only; the service functions are stable.
  }, [open]);
  useLoadWhileOpen(
    open,
    "server shutdown settings",
    async ({ live }) => {
      setChanged(false);
      const stored = await getServerShutdownSettings();
      if (live()) setForm(completeShutdownSettings(stored));
    },
    () => setForm(DEFAULT_SHUTDOWN_TIMER),
    [],
  );

  const edit = (change: Partial<ShutdownTimerSettings>) => {
    setForm((f) => ({ ...f, ...change }));
    setChanged(true);
  };

  const add = () => {
    const result = addPercentage(form.warning_percentages, typed);
    if ("error" in result) return setTypedError(result.error);
    edit({ warning_percentages: result.list });
    setTyped("");
    setTypedError(null);
  };

  const save = async () => {
    if (!changed) return;
    setSaving(true);
    try {
      await settings.setServerShutdownSettings(form);
      // Only a stored form is unchanged; after a refusal the edits stay and closing still asks.
      setChanged(false);
    } catch (e) {
      console.error("Failed to save server shutdown settings:", e);
    } finally {
      setSaving(false);
    }
  };

  const requestClose = (next: boolean) => {
    if (next) return onOpenChange(true);
    if (saving) return;
    if (changed) setConfirming(true);
    else onOpenChange(false);
  };

  const text = (key: TextKey, label: string, placeholder: string, hint: ReactNode) => (
    <div className="field">
      <label htmlFor={`${ids.slider}-${key}`}>{label}</label>
      <textarea id={`${ids.slider}-${key}`} className="input" rows={3} placeholder={placeholder} value={form[key]} onChange={(e) => edit({ [key]: e.target.value })} />
      <p className="muted field-hint">{hint}</p>
    </div>
  );
  const label = (key: TextKey, caption: string, placeholder: string, hint?: ReactNode) => (
    <div className="field">
      <label htmlFor={`${ids.slider}-${key}`}>{caption}</label>
      <input id={`${ids.slider}-${key}`} className="input" placeholder={placeholder} value={form[key]} onChange={(e) => edit({ [key]: e.target.value })} />
      {hint && <p className="muted field-hint">{hint}</p>}
    </div>
  );
  const onlyOne = form.warning_percentages.length <= 1;

  return (
    <>
      <Modal
        open={open}
        onOpenChange={requestClose}
        closeOnEscape
        title="Server Shutdown Timer Settings"
        description="Configure automated server shutdown settings including player checks, timer duration, and messages."
        className="modal-wide modal-xwide"
        footer={
          <>
            <button
              className="button button-ghost"
              disabled={saving}
              onClick={() => {
                setForm({ ...DEFAULT_SHUTDOWN_TIMER, warning_percentages: [...DEFAULT_SHUTDOWN_TIMER.warning_percentages] });
                setChanged(true);
              }}
            >
              Reset to Defaults
            </button>
            <span className="footer-spacer" />
            <button className="button button-ghost" disabled={saving} onClick={() => requestClose(false)}>
              Cancel
            </button>
            <BusyButton busy={saving} disabled={!changed || settings.isLoading} label="Save Changes" busyLabel="Saving..." onClick={() => void save()} />
          </>
        }
      >
        {settings.lastError && (
          <div className="error-dismissable">
            <ErrorBox error={settings.lastError} />
            <button className="button button-ghost button-small" aria-label="Dismiss error" onClick={clearError}>
              ×
            </button>
          </div>
        )}
        <div className="alert-messages">
          <Card title="General Settings" description="Configure the basic shutdown timer behavior and player checking.">
            <label className="checkbox-row">
              <input type="checkbox" checked={form.check_players_online} onChange={(e) => edit({ check_players_online: e.target.checked })} />
              Check if players are online before shutting down
            </label>
            <p className="muted field-hint">When enabled, the server will only shutdown if no players are currently online.</p>
            <div className="field">
              <label htmlFor={ids.slider}>Shutdown Timer: {form.timer_minutes} {form.timer_minutes === 1 ? "minute" : "minutes"}</label>
              <input
                id={ids.slider}
                type="range"
                min={1}
                max={60}
                step={1}
                value={form.timer_minutes}
                onChange={(e) => edit({ timer_minutes: Number(e.target.value) })}
              />
              <p className="muted field-hint">How many minutes to wait before shutting down the server.</p>
            </div>
          </Card>
          <Card
            title="Warning Message Intervals"
            description="Define at which percentage points of the countdown to send warning messages. Messages are sent when the remaining time reaches each percentage of the total timer."
          >
            <div className="alert-card-header">
              <input
                id={ids.percent}
                aria-label="Add percentage"
                className="input percent-input"
                type="number"
                min={1}
                max={100}
                placeholder="Add percentage..."
                value={typed}
                onChange={(e) => {
                  setTyped(e.target.value);
                  setTypedError(null);
                }}
                onKeyDown={(e: KeyboardEvent) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    add();
                  }
                }}
              />
              <button className="button button-small" disabled={typed.trim() === ""} onClick={add}>
                Add
              </button>
              {typedError && (
                <span className="error-text" role="alert">
                  {typedError}
                </span>
              )}
            </div>
            {form.warning_percentages.length === 0 ? (
              <p className="muted">No percentages configured</p>
            ) : (
              <table className="percent-table">
                <thead>
                  <tr>
                    <th>Percentage</th>
                    <th>Time Remaining</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {form.warning_percentages.map((p) => (
                    <tr key={p}>
                      <td>{p}%</td>
                      <td>{remainingTime(form.timer_minutes, p)}</td>
                      <td>
                        <button
                          className="button button-ghost button-small"
                          aria-label={`Remove ${p}%`}
                          disabled={onlyOne}
                          onClick={() => edit({ warning_percentages: form.warning_percentages.filter((q) => q !== p) })}
                        >
                          <Trash2 size={14} />
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            <p className="muted field-hint">
              Add or remove percentage intervals to customize when warning messages are sent. Each percentage represents how much of the total timer remains when the
              message is sent.
            </p>
          </Card>
          <Card
            title="Shutdown Messages"
            description={
              <>
                Customize the messages sent to players during the shutdown sequence. Use <Ph>{"{time}"}</Ph> to show remaining time (e.g., 7 minutes 30 seconds). Optionally
                include <Ph>{"{reason}"}</Ph> on its own line to display a reason to players.
              </>
            }
          >
            {text(
              "warning_message",
              "Warning Message Template",
              "Warning message template...",
              <>
                Sent at the percentage intervals configured above. Use <Ph>{"{time}"}</Ph> to show remaining time. Optionally include <Ph>{"{reason}"}</Ph> on its own line.
              </>,
            )}
            {text("final_minute_message", "Final Minute Warning", "Final warning message...", "Sent 1 minute before shutdown.")}
            {text("shutdown_now_message", "Shutdown Now Message", "Immediate shutdown message...", "Sent 10 seconds before shutdown.")}
            {text("world_save_message", "World Save Message", "World save message...", "Sent when performing a world save before shutdown.")}
            <hr />
            {text("cancel_message", "Shutdown Cancelled Message", "Shutdown cancelled message...", "Sent when a scheduled shutdown is cancelled.")}
          </Card>
          <Card
            title="Placeholder Labels"
            description="Customize the labels used in placeholders for translation support. These allow you to translate time displays and reason prefixes for non-English servers."
          >
            <p className="switch-label">Time Labels</p>
            <p className="muted field-hint">
              Customize the time unit labels used in the <Ph>{"{time}"}</Ph> placeholder (e.g., "7 minutes 30 seconds").
            </p>
            <div className="placeholder-labels">
              {label("time_label_minute", "Minute (singular)", "minute")}
              {label("time_label_minutes", "Minutes (plural)", "minutes")}
              {label("time_label_second", "Second (singular)", "second")}
              {label("time_label_seconds", "Seconds (plural)", "seconds")}
            </div>
            <hr />
            <p className="switch-label">Reason Label</p>
            <p className="muted field-hint">
              Customize the label prepended to the <Ph>{"{reason}"}</Ph> placeholder when a reason is provided.
            </p>
            {label(
              "reason_label",
              "Reason Prefix",
              "Reason: ",
              <>
                This label is prepended to the <Ph>{"{reason}"}</Ph> placeholder when a reason is provided. If no reason is given, nothing is displayed.
              </>,
            )}
          </Card>
        </div>
      </Modal>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Unsaved Changes"
        description="You have unsaved changes to your server shutdown settings. Are you sure you want to close without saving?"
        actionLabel="Close Without Saving"
        cancelLabel="Cancel"
        destructive
        onConfirm={() => {
          setChanged(false);
          onOpenChange(false);
        }}
      />
    </>
  );
}
