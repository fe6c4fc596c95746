import { Plus, Trash2 } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { SwitchField } from "../../controls/Switch";
import { ALERT_TYPES, DEFAULT_DISCORD_APPEARANCE, type AlertText, type AlertTypeInfo, type DiscordAppearanceValues } from "../../services/AlertService";
import { mergeTypeSettings, parseTypeSettings, type AppearanceChanges } from "./alert-export";

export const DEFAULT_FOOTER = DEFAULT_DISCORD_APPEARANCE.embed_footer_text;
export const DEFAULT_TEMPLATE = "{title}\n{message}";
export const FALLBACK_EMBED_COLOR = "#5865F2";
export const MAX_FIELDS = 25;

export interface EmbedField {
  name: string;
  value: string;
  inline: boolean;
}

export type EmbedTypeSettings = {
  color?: string;
  author_name?: string;
  author_url?: string;
  author_icon_url?: string;
  thumbnail_url?: string;
  image_url?: string;
  footer_text?: string;
  footer_icon_url?: string;
  include_timestamp?: boolean;
  fields?: EmbedField[];
};

const SAMPLES: Record<string, AlertText> = {
  server_starting: { title: "🚀 Server Starting", message: "Your ARK server 'Example Server' is starting up..." },
  server_online: { title: "✅ Server Online", message: "Your ARK server 'Example Server' is now online and ready for players!" },
  server_stopping: { title: "⏹️ Server Stopping", message: "Your ARK server 'Example Server' is shutting down..." },
  server_offline: { title: "❌ Server Offline", message: "Your ARK server 'Example Server' is now offline." },
  server_updating: { title: "🔄 Server Updating", message: "Your ARK server 'Example Server' is updating. Game update in progress." },
  server_checking_updates: {
    title: "🔍 Checking for Updates",
    message: "Your ARK server 'Example Server' is checking for available updates before starting...",
  },
  shutdown_cancelled: {
    title: "🔄 Shutdown Cancelled",
    message: "The shutdown of ARK server 'Example Server' has been cancelled and the server remains online.",
  },
};

// The preview's title and message: the edited texts with sample values, or built-in samples.
export function sampleText(type: string, edited: AlertText | undefined, now: Date): AlertText {
  if (!edited) return SAMPLES[type] ?? { title: type, message: "" };
  const fill = (s: string) =>
    s
      .split("{server_name}")
      .join("Example Server")
      .split("{timestamp}")
      .join(now.toLocaleString())
      .split("{game_update}")
      .join("Game update in progress.")
      .split("{mod_update}")
      .join("")
      .split("{reason}")
      .join("")
      .split("{server_prefix}")
      .join("[ARK]")
      .trim();
  return { title: fill(edited.title), message: fill(edited.message) };
}

export function plainPreview(template: string, sample: AlertText): string {
  return template.replace("{title}", () => sample.title).replace("{message}", () => sample.message);
}

const tabCaption = (label: string) => label.replace("Server ", "").replace("Shutdown ", "");
const timeOfDay = (d: Date) => d.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });
const dateAndTime = (d: Date) => d.toLocaleString("en-US", { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" });

// An image the operator typed the address of; hidden when it does not load.
function Img({ src, className, alt = "" }: { src?: string; className: string; alt?: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return null;
  return <img src={src} className={className} alt={alt} onError={() => setFailed(src)} />;
}

function TextField(props: { label: string; value: string; placeholder?: string; maxLength?: number; hint?: string; disabled: boolean; onChange: (v: string) => void }) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{props.label}</label>
      <input
        id={id}
        className="input"
        value={props.value}
        placeholder={props.placeholder}
        maxLength={props.maxLength}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.hint && <p className="muted field-hint">{props.hint}</p>}
    </div>
  );
}

function Section({ title, note, children }: { title: string; note?: string; children: ReactNode }) {
  return (
    <details className="appearance-section">
      <summary>
        {title}
        {note && <span className="muted"> ({note})</span>}
      </summary>
      <div className="appearance-section-body">{children}</div>
    </details>
  );
}

export function EmbedFieldListEditor(props: { fields: EmbedField[]; disabled: boolean; onChange: (fields: EmbedField[]) => void }) {
  const { fields } = props;
  const set = (i: number, change: Partial<EmbedField>) => props.onChange(fields.map((f, j) => (j === i ? { ...f, ...change } : f)));
  return (
    <div className="embed-fields">
      <div className="alert-card-header">
        <span className="switch-label">Custom Fields</span>
        <span className="muted">
          {fields.length}/{MAX_FIELDS}
        </span>
      </div>
      {fields.length === 0 && <p className="muted">No custom fields added</p>}
      {fields.map((f, i) => (
        <div key={i} className="embed-field" role="group" aria-label={`Field ${i + 1}`}>
          <TextField label="Name" placeholder="Field name" maxLength={256} value={f.name} disabled={props.disabled} onChange={(name) => set(i, { name })} />
          <TextField label="Value" placeholder="Field value" maxLength={1024} value={f.value} disabled={props.disabled} onChange={(value) => set(i, { value })} />
          <label className="checkbox-row">
            <input type="checkbox" checked={f.inline} disabled={props.disabled} onChange={(e) => set(i, { inline: e.target.checked })} />
            Inline (display side by side with other inline fields)
          </label>
          <button
            className="button button-ghost button-small"
            aria-label={`Remove field ${i + 1}`}
            disabled={props.disabled}
            onClick={() => props.onChange(fields.filter((_, j) => j !== i))}
          >
            <Trash2 size={14} />
          </button>
        </div>
      ))}
      <button
        className="button button-ghost button-small"
        disabled={props.disabled || fields.length >= MAX_FIELDS}
        onClick={() => props.onChange([...fields, { name: "", value: "", inline: false }])}
      >
        <Plus size={14} /> Add Field
      </button>
    </div>
  );
}

export function EmbedAppearanceEditor(props: {
  info: AlertTypeInfo;
  own: EmbedTypeSettings;
  record: DiscordAppearanceValues;
  disabled: boolean;
  onType: (change: Record<string, unknown>) => void;
  onChange: (changes: AppearanceChanges) => void;
}) {
  const { info, own, record, disabled, onType } = props;
  const colorId = useId();
  const fields = own.fields ?? [];
  const images = [own.thumbnail_url && "thumbnail", own.image_url && "image"].filter(Boolean).join(", ");
  return (
    <div className="embed-editor">
      <div className="field">
        <label htmlFor={colorId}>Embed Color for {info.label}</label>
        <div className="alert-card-header">
          <input id={colorId} type="color" value={own.color ?? info.color.toLowerCase()} disabled={disabled} onChange={(e) => onType({ color: e.target.value.toUpperCase() })} />
          {own.color ? (
            <button className="button button-ghost button-small" disabled={disabled} onClick={() => onType({ color: null })}>
              Clear (use default)
            </button>
          ) : (
            <span className="muted">Using default color</span>
          )}
        </div>
      </div>
      <Section title="Author" note={own.author_name || undefined}>
        <TextField label="Author Name" placeholder="Author name (displayed above title)" maxLength={256} value={own.author_name ?? ""} disabled={disabled} onChange={(v) => onType({ author_name: v })} />
        <TextField label="Author URL" placeholder="https://example.com" value={own.author_url ?? ""} disabled={disabled} onChange={(v) => onType({ author_url: v })} />
        <TextField label="Author Icon URL" placeholder="https://example.com/icon.png" value={own.author_icon_url ?? ""} disabled={disabled} onChange={(v) => onType({ author_icon_url: v })} />
      </Section>
      <Section title="Images" note={images || undefined}>
        <TextField
          label="Thumbnail URL"
          placeholder="https://example.com/thumbnail.png"
          hint="Small image displayed in the top-right corner (80x80)"
          value={own.thumbnail_url ?? ""}
          disabled={disabled}
          onChange={(v) => onType({ thumbnail_url: v })}
        />
        <TextField
          label="Image URL"
          placeholder="https://example.com/image.png"
          hint="Large image displayed at the bottom of the embed"
          value={own.image_url ?? ""}
          disabled={disabled}
          onChange={(v) => onType({ image_url: v })}
        />
      </Section>
      <Section title="Footer & Timestamp">
        <TextField label="Footer Text" placeholder="Footer text" maxLength={2048} value={own.footer_text || DEFAULT_FOOTER} disabled={disabled} onChange={(v) => onType({ footer_text: v })} />
        <TextField label="Footer Icon URL" placeholder="https://example.com/footer.png" value={own.footer_icon_url ?? ""} disabled={disabled} onChange={(v) => onType({ footer_icon_url: v })} />
        <label className="checkbox-row">
          <input type="checkbox" checked={own.include_timestamp ?? true} disabled={disabled} onChange={(e) => onType({ include_timestamp: e.target.checked })} />
          Include timestamp
        </label>
      </Section>
      <Section title="Custom Fields" note={fields.length > 0 ? `${fields.length} ${fields.length === 1 ? "field" : "fields"}` : undefined}>
        <EmbedFieldListEditor fields={fields} disabled={disabled} onChange={(next) => onType({ fields: next.length > 0 ? next : null })} />
      </Section>
      <BotFields record={record} disabled={disabled} onChange={props.onChange} section />
    </div>
  );
}

function BotFields(props: { record: DiscordAppearanceValues; disabled: boolean; onChange: (c: AppearanceChanges) => void; section?: boolean }) {
  const { record, disabled } = props;
  const body = (
    <>
      <TextField
        label="Bot Username"
        placeholder={props.section ? "Custom bot name (overrides webhook default)" : "Custom bot name"}
        maxLength={80}
        value={record.webhook_username ?? ""}
        disabled={disabled}
        onChange={(v) => props.onChange({ webhook_username: v === "" ? null : v } as AppearanceChanges)}
      />
      <TextField
        label="Bot Avatar URL"
        placeholder="https://example.com/avatar.png"
        value={record.webhook_avatar_url ?? ""}
        disabled={disabled}
        onChange={(v) => props.onChange({ webhook_avatar_url: v === "" ? null : v } as AppearanceChanges)}
      />
    </>
  );
  return props.section ? (
    <Section title="Webhook Bot Appearance" note={record.webhook_username || undefined}>
      {body}
    </Section>
  ) : (
    body
  );
}

export function AlertPreview(props: { info: AlertTypeInfo; record: DiscordAppearanceValues; own: EmbedTypeSettings; template: string; sample: AlertText; now: Date }) {
  const { record, own, sample, now } = props;
  const name = record.webhook_username || "Webhook";
  const initial = (record.webhook_username || "W").charAt(0).toUpperCase();
  const plain = record.format_mode === "plain_text";
  const footer = own.footer_text || DEFAULT_FOOTER;
  const stamp = own.include_timestamp ?? true;
  return (
    <div className="alert-preview" role="figure" aria-label="Preview">
      <p className="alert-preview-heading">Preview</p>
      <div className="alert-preview-message">
        {record.webhook_avatar_url ? (
          <Img src={record.webhook_avatar_url} className="alert-preview-avatar" alt="Bot avatar" />
        ) : (
          <span className="alert-preview-avatar alert-preview-initial">{initial}</span>
        )}
        <div className="alert-preview-body">
          <p>
            <strong>{name}</strong> <span className="alert-preview-bot">BOT</span> <span className="muted">Today at {timeOfDay(now)}</span>
          </p>
          {plain ? (
            <p className="alert-preview-plain">{plainPreview(props.template, sample)}</p>
          ) : (
            <div className="alert-preview-embed" data-testid="embed" style={{ borderLeftColor: own.color || FALLBACK_EMBED_COLOR }}>
              <Img src={own.thumbnail_url} className="alert-preview-thumb" />
              {own.author_name && (
                <p className="alert-preview-author">
                  <Img src={own.author_icon_url} className="alert-preview-icon" />
                  {own.author_url ? (
                    <a href={own.author_url} target="_blank" rel="noreferrer">
                      {own.author_name}
                    </a>
                  ) : (
                    own.author_name
                  )}
                </p>
              )}
              <p className="alert-preview-title">{sample.title}</p>
              <p className="alert-preview-plain">{sample.message}</p>
              {(own.fields ?? []).length > 0 && (
                <div className="alert-preview-fields">
                  {(own.fields ?? []).map((f, i) => (
                    <div key={i} style={{ gridColumn: f.inline ? undefined : "1 / -1" }}>
                      <strong>{f.name || "Field Name"}</strong>
                      <p>{f.value || "Field Value"}</p>
                    </div>
                  ))}
                </div>
              )}
              <Img src={own.image_url} className="alert-preview-image" />
              <p className="alert-preview-footer muted">
                <Img src={own.footer_icon_url} className="alert-preview-icon" />
                {footer}
                {footer && stamp && " • "}
                {stamp && dateAndTime(now)}
              </p>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

export function DiscordAppearanceCard(props: {
  record: DiscordAppearanceValues;
  edits: Record<string, AlertText>;
  disabled: boolean;
  onChange: (changes: AppearanceChanges) => void;
  now?: () => Date;
}) {
  const { record, disabled, onChange } = props;
  const [selected, setSelected] = useState("server_online");
  const info = ALERT_TYPES.find((t) => t.type === selected) ?? ALERT_TYPES[1];
  const plain = record.format_mode === "plain_text";
  const embeds = parseTypeSettings(record.embed_settings);
  const plains = parseTypeSettings(record.plain_text_settings);
  const own = (embeds[selected] ?? {}) as EmbedTypeSettings;
  const template = typeof plains[selected]?.template === "string" && plains[selected].template ? String(plains[selected].template) : DEFAULT_TEMPLATE;
  const onType = (change: Record<string, unknown>) => onChange({ embed_settings: mergeTypeSettings(record.embed_settings, selected, change) });
  const templateId = useId();
  const now = (props.now ?? (() => new Date()))();

  return (
    <section className="alert-card" aria-label="Discord Appearance Settings">
      <div className="alert-card-header">
        <h3 className="settings-section-title">Discord Appearance Settings</h3>
        <span className="badge badge-neutral">Global</span>
      </div>
      <p className="muted">Customize how Discord webhook notifications look. These settings apply to all server profiles.</p>
      <SwitchField
        label="Enable Custom Appearance"
        description="When disabled, alerts use the default embed style with alert-type colors"
        checked={record.custom_appearance_enabled === true}
        disabled={disabled}
        onCheckedChange={(on) => onChange({ custom_appearance_enabled: on })}
      />
      {record.custom_appearance_enabled === true && (
        <>
          <fieldset className="format-choice">
            <legend className="switch-label">Message Format</legend>
            {[
              ["embed", "Discord Embed", "Rich embed with colors, images, and fields"],
              ["plain_text", "Plain Text", "Simple text message without embed"],
            ].map(([value, label, text]) => (
              <label key={value} className={`format-card ${record.format_mode === value ? "format-card-on" : ""}`}>
                <input type="radio" name="format_mode" value={value} checked={record.format_mode === value} disabled={disabled} onChange={() => onChange({ format_mode: value })} />
                <span>
                  <strong>{label}</strong>
                  <span className="muted"> — {text}</span>
                </span>
              </label>
            ))}
          </fieldset>
          <p className="switch-label">Customize Per Alert Type</p>
          <p className="muted">
            {plain
              ? "Select an alert type to customize its message template. Each type can have its own template."
              : "Select an alert type to customize its embed appearance. Each type can have its own color, images, and more."}
          </p>
          <div className="type-tabs" role="tablist" aria-label="Alert type">
            {ALERT_TYPES.map((t) => {
              const color = (embeds[t.type]?.color as string | undefined) || t.color;
              const hasTemplate = typeof plains[t.type]?.template === "string";
              return (
                <button key={t.type} role="tab" aria-selected={t.type === selected} className="type-tab" onClick={() => setSelected(t.type)}>
                  <span
                    className="type-dot"
                    aria-hidden
                    style={plain ? { borderColor: "currentColor", background: hasTemplate ? "currentColor" : "transparent" } : { background: color, borderColor: color }}
                  />
                  {tabCaption(t.label)}
                </button>
              );
            })}
          </div>
          {plain ? (
            <div className="plain-editor">
              <p className="switch-label">Available Placeholders</p>
              <p className="muted">
                <code>{"{title}"}</code> — The alert title (e.g., "🚀 Server Starting")
              </p>
              <p className="muted">
                <code>{"{message}"}</code> — The alert message with placeholders already replaced
              </p>
              <div className="field">
                <label htmlFor={templateId}>Message Template for {info.label}</label>
                <textarea
                  id={templateId}
                  className="input"
                  rows={4}
                  placeholder={"{title}\\n{message}"}
                  value={template}
                  disabled={disabled}
                  onChange={(e) => onChange({ plain_text_settings: mergeTypeSettings(record.plain_text_settings, selected, { template: e.target.value }) })}
                />
              </div>
              <BotFields record={record} disabled={disabled} onChange={onChange} />
            </div>
          ) : (
            <EmbedAppearanceEditor info={info} own={own} record={record} disabled={disabled} onType={onType} onChange={onChange} />
          )}
          <p className="switch-label">Live Preview ({info.label})</p>
          <AlertPreview info={info} record={record} own={{ ...own, color: own.color || undefined }} template={template} sample={sampleText(selected, props.edits[selected], now)} now={now} />
        </>
      )}
    </section>
  );
}
