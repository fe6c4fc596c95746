import { Download, Loader2, RotateCcw, Upload } from "lucide-react";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import { notifyError, notifySuccess } from "../../controls/toast";
import {
  ALERT_TYPES,
  AlertService,
  DEFAULT_ALERT_MESSAGES,
  PLACEHOLDER_DESCRIPTIONS,
  type AlertMessage,
  type AlertText,
  type AlertType,
  type DiscordAppearanceValues,
} from "../../services/AlertService";
import { call, errorText, openFileDialog, saveFileDialog } from "../../shell";
import type { MenuDialogProps } from "../menu-dialog";
import { DiscordAppearanceCard } from "./DiscordAppearanceCard";
import "./global-dialogs.css";
import {
  appearanceRecord,
  buildExportFile,
  checkExportFile,
  exportFileName,
  GLOBAL_PROFILE,
  importedChanges,
  PLACEHOLDER_LABELS,
  updatingExamples,
  type AppearanceChanges,
} from "./alert-export";

const JSON_FILTER = [{ name: "JSON Files", extensions: ["json"] }];
const SAVED_FOR_MS = 2000;

type Edits = Record<string, AlertText>;

const REASON_DESCRIPTION = 'Optional. If provided, inserts a new line with "Reason: ..."; otherwise omitted';

const LABEL_HINTS: Record<string, ReactNode> = {
  placeholder_mod_update_active: (
    <>
      Tip: Use <code>{"{mods}"}</code> to include the list of mod names
    </>
  ),
  placeholder_mod_update_list_prefix: 'Used when listing specific mod names (e.g., "Mods updating: Mod1, Mod2")',
  placeholder_reason_label: (
    <>
      Prepended to <code>{"{reason}"}</code> when a reason is provided. If no reason is given, nothing is displayed.
    </>
  ),
  placeholder_update_context_startup: (
    <>
      Replaces <code>{"{update_context}"}</code> when checking for updates before server start.
    </>
  ),
  placeholder_update_context_shutdown: (
    <>
      Replaces <code>{"{update_context}"}</code> when checking for updates after manual shutdown.
    </>
  ),
};

function editsOf(messages: AlertMessage[]): Edits {
  const edits: Edits = {};
  for (const m of messages) edits[m.alert_type] = { title: m.title, message: m.message };
  return edits;
}

function Field(props: { label: string; children: (id: string) => ReactNode; hint?: ReactNode }) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{props.label}</label>
      {props.children(id)}
      {props.hint && <p className="muted field-hint">{props.hint}</p>}
    </div>
  );
}

function AlertCard(props: { info: (typeof ALERT_TYPES)[number]; text: AlertText; disabled: boolean; onChange: (t: AlertText) => void; onReset: () => void }) {
  const { info, text } = props;
  return (
    <section className="alert-card" aria-label={info.label}>
      <div className="alert-card-header">
        <span className="badge" style={{ borderColor: info.color, color: info.color }}>
          {info.label}
        </span>
        <span className="muted">{info.description}</span>
        <button className="button button-ghost button-small" disabled={props.disabled} onClick={props.onReset}>
          <RotateCcw size={14} /> Reset to Default
        </button>
      </div>
      <Field label="Title">
        {(id) => (
          <input
            id={id}
            className="input"
            placeholder="Enter alert title..."
            value={text.title}
            disabled={props.disabled}
            onChange={(e) => props.onChange({ ...text, title: e.target.value })}
          />
        )}
      </Field>
      <Field label="Message">
        {(id) => (
          <textarea
            id={id}
            className="input"
            rows={3}
            placeholder="Enter alert message..."
            value={text.message}
            disabled={props.disabled}
            onChange={(e) => props.onChange({ ...text, message: e.target.value })}
          />
        )}
      </Field>
      {info.type === "server_updating" && (
        <div className="alert-examples">
          <p className="switch-label">Preview Examples:</p>
          {updatingExamples(text.message).map((ex) => (
            <p key={ex.label} className="muted">
              <strong>{ex.label}</strong> {ex.text}
            </p>
          ))}
        </div>
      )}
    </section>
  );
}

// Writes the edited texts that differ from what is stored, one after another. Unchanged ones are
// left alone, so after a failure the next save retries only what was not written.
async function saveMessages(stored: AlertMessage[], edits: Edits): Promise<void> {
  for (const { type } of ALERT_TYPES) {
    const edit = edits[type];
    const row = stored.find((m) => m.alert_type === type);
    if (!edit || !row || (row.title === edit.title && row.message === edit.message)) continue;
    await AlertService.updateAlertMessage(row.id, { title: edit.title, message: edit.message });
  }
}

export function AlertMessagesDialog({ open, onOpenChange }: MenuDialogProps) {
  const [stored, setStored] = useState<AlertMessage[]>([]);
  const [edits, setEdits] = useState<Edits>({});
  const [record, setRecord] = useState<DiscordAppearanceValues | null>(null);
  const [pending, setPending] = useState<AppearanceChanges>({});
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const loading = useLoadWhileOpen(
    open,
    "alert messages",
    async ({ live }) => {
      const messages = await AlertService.ensureDefaultMessages(GLOBAL_PROFILE);
      if (!live()) return;
      setStored(messages);
      setEdits(editsOf(messages));
      const appearance = await AlertService.getDiscordAppearanceSettings();
      if (!live()) return;
      setRecord(appearance);
      setPending({});
    },
    (e) => notifyError("load alert messages", e),
    [],
  );
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const current: DiscordAppearanceValues | null = record ? { ...record, ...pending } : null;
  const changeAppearance = (changes: AppearanceChanges) => setPending((p) => ({ ...p, ...changes }));

  const save = async () => {
    setSaving(true);
    try {
      await saveMessages(stored, edits);
      const changed = Object.keys(pending).length > 0;
      if (changed && record) await AlertService.updateDiscordAppearanceSettings(appearanceRecord(record, pending) as DiscordAppearanceValues);
      setStored(await AlertService.getAlertMessagesByProfile(GLOBAL_PROFILE));
      if (changed && record) setRecord({ ...record, ...pending });
      setPending({});
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_FOR_MS);
      notifySuccess("Alert settings saved successfully");
    } catch (e) {
      notifyError("save alert settings", e);
      // What was written before the failure is stored now; the edits stay, so the next save
      // writes only the rest.
      try {
        setStored(await AlertService.getAlertMessagesByProfile(GLOBAL_PROFILE));
      } catch (again) {
        console.error("Failed to re-read the alert messages:", again);
      }
    } finally {
      setSaving(false);
    }
  };

  const exportSettings = async () => {
    setExporting(true);
    try {
      const now = new Date();
      const path = await saveFileDialog({ title: "Export Alert Settings", defaultPath: exportFileName(now), filters: JSON_FILTER });
      if (!path) return;
      const content = JSON.stringify(buildExportFile(edits, record, pending, now), null, 2);
      await call("export_content_to_file", { request: { file_path: path, content } });
      notifySuccess("Alert settings exported successfully", `Saved to ${path}`);
    } catch (e) {
      notifyError("export settings", e);
    } finally {
      setExporting(false);
    }
  };

  const importSettings = async () => {
    setImporting(true);
    try {
      const path = await openFileDialog({ title: "Import Alert Settings", filters: JSON_FILTER });
      if (!path) return;
      const read = await call("read_json_file", { filePath: path });
      if (!read || read.success === false || read.content === undefined || read.content === null) {
        throw new Error(read?.error || "Failed to read file");
      }
      const checked = checkExportFile(read.content);
      if (!checked.ok) throw new Error(checked.error);
      setEdits(checked.file.alertMessages);
      setPending(importedChanges(checked.file.discordAppearance));
      notifySuccess("Alert settings imported successfully", "Click 'Save Messages' to apply the imported settings.");
    } catch (e) {
      notifyError("import settings", errorText(e));
    } finally {
      setImporting(false);
    }
  };

  const busy = loading || saving;
  const cards = ALERT_TYPES.filter((info) => edits[info.type] && stored.some((m) => m.alert_type === info.type));
  const labelValue = (field: string): string => {
    const fields: Record<string, unknown> | null = current;
    const v = fields?.[field];
    return typeof v === "string" ? v : "";
  };

  const footer = loading ? (
    <>
      <button className="button button-ghost" disabled>
        Cancel
      </button>
      <button className="button" disabled>
        Loading...
      </button>
    </>
  ) : (
    <>
      <button className="button button-ghost" disabled={saving || importing} onClick={() => void importSettings()} aria-busy={importing}>
        {importing ? <Loader2 size={14} className="spin" /> : <Upload size={14} />} Import
      </button>
      <button className="button button-ghost" disabled={saving || exporting} onClick={() => void exportSettings()} aria-busy={exporting}>
        {exporting ? <Loader2 size={14} className="spin" /> : <Download size={14} />} Export
      </button>
      <span className="footer-spacer" />
      <button className="button button-ghost" onClick={() => onOpenChange(false)}>
        Close
      </button>
      <BusyButton busy={saving} label={saved ? "Saved!" : "Save Messages"} busyLabel="Saving..." onClick={() => void save()} />
    </>
  );

  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title="Alert Messages"
      description={
        loading ? undefined : "Customize the global alert messages used by all server profiles. These messages will be used unless overridden by profile-specific settings."
      }
      hideClose
      className="modal-wide modal-xwide"
      footer={footer}
    >
      {loading ? (
        <div className="dialog-loading" role="status" aria-label="Loading">
          <Loader2 size={24} className="spin" />
        </div>
      ) : (
        <div className="alert-messages">
          <section className="alert-card" aria-label="Available Placeholders">
            <h3 className="settings-section-title">Available Placeholders</h3>
            <p className="muted">
              Use these placeholders in your messages — they will be replaced with actual values when alerts are sent. For shutdown-related alerts,
              include <code>{"{reason}"}</code> on its own line to show an optional reason (it renders as a new line prefixed with "Reason: ...").
            </p>
            <dl className="placeholder-list">
              {Object.entries(PLACEHOLDER_DESCRIPTIONS).map(([name, description]) => (
                <div key={name}>
                  <dt>
                    <code>{name}</code>
                  </dt>
                  <dd className="muted">{name === "{reason}" ? REASON_DESCRIPTION : description}</dd>
                </div>
              ))}
            </dl>
          </section>
          {cards.map((info) => (
            <AlertCard
              key={info.type}
              info={info}
              text={edits[info.type]}
              disabled={busy}
              onChange={(t) => setEdits((e) => ({ ...e, [info.type]: t }))}
              onReset={() => {
                setEdits((e) => ({ ...e, [info.type]: { ...DEFAULT_ALERT_MESSAGES[info.type as AlertType] } }));
                notifySuccess(`Reset ${info.label} to default`);
              }}
            />
          ))}
          <section className="alert-card" aria-label="Placeholder Labels">
            <div className="alert-card-header">
              <h3 className="settings-section-title">Placeholder Labels</h3>
              <span className="badge badge-neutral">Global</span>
              <button
                className="button button-ghost button-small"
                disabled={busy || !record}
                onClick={() => {
                  changeAppearance(Object.fromEntries(PLACEHOLDER_LABELS.map((l) => [l.field, l.fallback])));
                  notifySuccess("Reset placeholder labels to defaults");
                }}
              >
                <RotateCcw size={14} /> Reset to Default
              </button>
            </div>
            <p className="muted">Customize the text used for placeholders in alert messages. These settings are global and apply to all server profiles.</p>
            <div className="placeholder-labels">
              {PLACEHOLDER_LABELS.map((l) => (
                <Field key={l.field} label={l.caption} hint={LABEL_HINTS[l.field]}>
                  {(id) => (
                    <input
                      id={id}
                      className="input"
                      placeholder={l.fallback}
                      // An emptied field shows the default again; the empty text is what is saved.
                      value={labelValue(l.field) || l.fallback}
                      disabled={busy || !record}
                      onChange={(e) => changeAppearance({ [l.field]: e.target.value })}
                    />
                  )}
                </Field>
              ))}
            </div>
          </section>
          {current && <DiscordAppearanceCard record={current} edits={edits} onChange={changeAppearance} disabled={busy} />}
        </div>
      )}
    </Modal>
  );
}
