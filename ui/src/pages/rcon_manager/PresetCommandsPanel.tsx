import { Pencil, Plus, Trash2 } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { ActionModal, useBusyAction } from "../../controls/action-dialog";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { call, type ArgsOf } from "../../shell";
import type { PresetCommand } from "../../shell/contract";
import { applyArguments, argumentLabel, isPlayerArgument, placeholdersOf, type PlayerOption } from "./execute-rules";
import { PlayerPicker } from "./PlayerPicker";

export type { PresetCommand };


function Field({ label, children, help }: { label: string; children: (id: string) => ReactNode; help?: string }) {
  const id = useId();
  return (
    <div className="rcon-field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
      {help && <p className="muted small">{help}</p>}
    </div>
  );
}

export function PresetEditorDialog({ preset, onClose, onSaved }: { preset: PresetCommand | null; onClose: () => void; onSaved: () => void }) {
  const [name, setName] = useState(preset?.name ?? "");
  const [template, setTemplate] = useState(preset?.command ?? "");
  const [description, setDescription] = useState(preset?.description ?? "");
  const [busy, run] = useBusyAction();
  const names = placeholdersOf(template);
  const save = async () => {
    if (!name.trim()) return void toast.error("Please enter a preset name");
    if (!template.trim()) return void toast.error("Please enter a command");
    const request = { name: name.trim(), command: template.trim(), description: description.trim() ? description.trim() : null } satisfies ArgsOf<"create_rcon_preset_command">["request"];
    const words = preset ? ["updated", "update"] : ["created", "create"];
    await run(async () => {
      try {
        const reply = preset ? await call("update_rcon_preset_command", { request, id: preset.id }) : await call("create_rcon_preset_command", { request });
        if (!reply.success) throw new Error(reply.message);
        toast.success(`Preset command ${words[0]} successfully`);
        onSaved();
        onClose();
      } catch (e) {
        console.error(`Failed to ${words[1]} preset command:`, e);
        toast.error(`Failed to ${words[1]} preset command`);
      }
    });
  };
  return (
    <ActionModal
      busy={busy}
      onClose={onClose}
      title={preset ? "Edit Preset Command" : "Create Preset Command"}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label={preset ? "Update Preset" : "Create Preset"} onClick={() => void save()} />
        </>
      }
    >
      <div className="rcon-dialog-part">
        <Field label="Command Name">{(id) => <input id={id} className="input" placeholder="e.g., Give Items to Player" value={name} onChange={(e) => setName(e.target.value)} />}</Field>
        <Field
          label="Command Template"
          help="Use {argument_name} for dynamic arguments. Example: GiveItemToPlayer {player_id} {item_id} {quantity}. Use {EOSID} for EOSID autocomplete functionality."
        >
          {(id) => (
            <textarea id={id} className="input mono" rows={3} placeholder="e.g., GiveItemToPlayer {player_id} {item_id} {quantity}" value={template} onChange={(e) => setTemplate(e.target.value)} />
          )}
        </Field>
        <Field label="Description (Optional)">
          {(id) => <textarea id={id} className="input" rows={2} placeholder="Describe what this command does and how to use it" value={description} onChange={(e) => setDescription(e.target.value)} />}
        </Field>
        {template && (
          <div className="notice" data-testid="preset-preview">
            <p className="field-label">Preview</p>
            <p>Name: {name || "Untitled Command"}</p>
            <p>Command: {template}</p>
            {names.length > 0 && <p>Arguments: {names.join(", ")}</p>}
          </div>
        )}
      </div>
    </ActionModal>
  );
}

export function PresetArgumentsDialog({ preset, players, onApply, onClose }: { preset: PresetCommand; players: readonly PlayerOption[]; onApply: (command: string) => void; onClose: () => void }) {
  const names = placeholdersOf(preset.command);
  const [values, setValues] = useState<string[]>(() => names.map(() => ""));
  const idBase = useId();
  const set = (i: number, v: string) => setValues((all) => all.map((x, j) => (j === i ? v : x)));
  const apply = () => {
    const result = applyArguments(preset.command, values);
    if ("error" in result) return void toast.error(result.error);
    onApply(result.command);
    onClose();
  };
  return (
    <Modal
      open
      onOpenChange={(open) => !open && onClose()}
      title={`Arguments of ${preset.name}`}
      footer={
        <>
          <button type="button" className="button button-ghost" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button" onClick={apply}>
            Apply Command
          </button>
        </>
      }
    >
      <div className="rcon-dialog-part">
        <div>
          <p className="field-label">Command Template</p>
          <code className="mono">{preset.command}</code>
          {preset.description && <p className="muted small">{preset.description}</p>}
        </div>
        <p className="field-label">Arguments</p>
        {names.map((n, i) =>
          isPlayerArgument(n) ? (
            <div className="rcon-field" key={i}>
              <span className="field-label" id={`${idBase}-${i}`}>
                {argumentLabel(n)} (Player autocomplete)
              </span>
              <PlayerPicker
                label={argumentLabel(n)}
                labelledBy={`${idBase}-${i}`}
                value={values[i]}
                onChange={(v) => set(i, v)}
                options={players}
                placeholder={`Enter or select ${n}`}
              />
            </div>
          ) : (
            <Field key={i} label={argumentLabel(n)}>
              {(id) => <input id={id} className="input" placeholder={`Enter ${n}`} value={values[i]} onChange={(e) => set(i, e.target.value)} />}
            </Field>
          ),
        )}
      </div>
    </Modal>
  );
}

export function PresetCommandsPanel({ presets, players, onReload, onUse }: { presets: readonly PresetCommand[]; players: readonly PlayerOption[]; onReload: () => void; onUse: (command: string) => void }) {
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<PresetCommand | null | "new">(null);
  const [asking, setAsking] = useState<PresetCommand | null>(null);
  const needle = search.trim().toLowerCase();
  const shown = presets.filter((p) => !needle || [p.name, p.command, p.description ?? ""].some((t) => t.toLowerCase().includes(needle)));
  const remove = async (p: PresetCommand) => {
    try {
      if (!(await call("delete_rcon_preset_command", { id: p.id })).success) throw new Error("refused");
      toast.success("Preset command deleted successfully");
      onReload();
    } catch (e) {
      console.error("Failed to delete preset command:", e);
      toast.error("Failed to delete preset command");
    }
  };
  const use = (p: PresetCommand) => (placeholdersOf(p.command).length === 0 ? onUse(p.command) : setAsking(p));
  return (
    <section className="rcon-card" aria-label="Preset Commands">
      <div className="rcon-card-head">
        <h2 className="rcon-card-title">Preset Commands</h2>
        <button type="button" className="button button-small" onClick={() => setEditing("new")}>
          <Plus size={14} aria-hidden /> Create
        </button>
      </div>
      <input className="input" type="search" aria-label="Search presets" placeholder="Search presets..." value={search} onChange={(e) => setSearch(e.target.value)} />
      <ul className="rcon-presets">
        {shown.length === 0 && <li className="muted">No presets match your search. Create one to reuse common commands.</li>}
        {shown.map((p) => (
          <li key={p.id} className="rcon-preset" data-testid="preset">
            <div className="rcon-preset-head">
              <button type="button" className="rcon-preset-use" onClick={() => use(p)}>
                {p.name}
              </button>
              {p.is_system && <span className="badge badge-neutral">System</span>}
              <button type="button" className="icon-button" title={p.is_system ? "Edit system preset" : "Edit preset"} aria-label={p.is_system ? "Edit system preset" : "Edit preset"} onClick={() => setEditing(p)}>
                <Pencil size={12} aria-hidden />
              </button>
              <button type="button" className="icon-button" title="Delete preset" aria-label="Delete preset" onClick={() => void remove(p)}>
                <Trash2 size={12} aria-hidden />
              </button>
            </div>
            <code className="mono small">{p.command}</code>
            {p.description && <p className="muted small">{p.description}</p>}
          </li>
        ))}
      </ul>
      {editing !== null && <PresetEditorDialog preset={editing === "new" ? null : editing} onClose={() => setEditing(null)} onSaved={onReload} />}
      {asking && <PresetArgumentsDialog preset={asking} players={players} onApply={onUse} onClose={() => setAsking(null)} />}
    </section>
  );
}
