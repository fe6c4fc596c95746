import { Check, Loader2, Lock, Pencil, Plus, Trash2, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { errorText } from "../../shell";
import { checkedMapRow, customMaps, officialMaps, useMapDatabase, type MapRecord, type MapRowValues } from "../../services/map-database";
import type { MenuDialogProps } from "../menu-dialog";

const DESCRIPTION =
  "Manage maps available for server configuration. Custom modded maps will have their mod ID automatically added to the server's mod list when selected.";

// The row being edited: a new map (id null) or the custom map with that id.
interface Editing extends MapRowValues {
  id: number | null;
}

const EMPTY_ROW: Editing = { id: null, mapId: "", label: "", modId: "" };

function EditorRow(props: { row: Editing; saving: boolean; onChange: (row: Editing) => void; onSave: () => void; onCancel: () => void }) {
  const { row, saving } = props;
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      props.onSave();
    } else if (e.key === "Escape") {
      e.preventDefault();
      props.onCancel();
    }
  };
  const field = (key: keyof MapRowValues, placeholder: string, label: string, ref?: typeof first) => (
    <td>
      <input
        ref={ref}
        className="input"
        aria-label={label}
        placeholder={placeholder}
        value={row[key]}
        disabled={saving}
        spellCheck={false}
        onKeyDown={onKeyDown}
        onChange={(e) => props.onChange({ ...row, [key]: e.target.value })}
      />
    </td>
  );
  return (
    <tr data-testid="map-editor-row">
      {field("mapId", "e.g. Genesis_WP", "Map ID", first)}
      {field("label", "e.g. Genesis", "Display Name")}
      {field("modId", "e.g. 955333 or 111111,222222", "Mod ID")}
      <td className="map-row-buttons">
        <button type="button" className="icon-button" aria-label="Cancel" disabled={saving} onClick={props.onCancel}>
          <X size={14} />
        </button>
        <button type="button" className="icon-button" aria-label="Save" disabled={saving} onClick={props.onSave}>
          {saving ? <Loader2 size={14} className="spin" /> : <Check size={14} />}
        </button>
      </td>
    </tr>
  );
}

export function MapDatabaseDialog({ open, onOpenChange }: MenuDialogProps) {
  const db = useMapDatabase();
  const [editing, setEditing] = useState<Editing | null>(null);
  const [saving, setSaving] = useState(false);
  const [removing, setRemoving] = useState<MapRecord | null>(null);
  const { loadMaps } = db;

  // Every opening shows the catalogue as it is now, with no row left open.
  useEffect(() => {
    if (!open) return;
    setEditing(null);
    void loadMaps();
  }, [open, loadMaps]);

  const save = async () => {
    if (!editing || saving) return;
    const checked = checkedMapRow(editing);
    if ("refused" in checked) {
      toast.error(checked.refused);
      return;
    }
    setSaving(true);
    try {
      if (editing.id !== null) {
        await db.updateMap(editing.id, checked.mapId, checked.label, checked.modId);
        toast.success("Map updated");
      } else {
        await db.addMap(checked.mapId, checked.label, checked.modId);
        toast.success("Map added");
      }
      setEditing(null);
      await db.loadMaps();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    const map = removing;
    if (!map) return;
    try {
      await db.removeMap(map.id);
      toast.success(`Removed "${map.label}"`);
      await db.loadMaps();
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const official = officialMaps(db.maps);
  const custom = customMaps(db.maps);
  const adding = editing !== null && editing.id === null;
  const editorRow = (
    <EditorRow row={editing ?? EMPTY_ROW} saving={saving} onChange={setEditing} onSave={() => void save()} onCancel={() => setEditing(null)} />
  );

  return (
    <>
      <Modal
        open={open}
        onOpenChange={onOpenChange}
        title="Map Database"
        description={DESCRIPTION}
        className="modal-wide map-database"
        footer={
          <button className="button button-ghost" onClick={() => onOpenChange(false)}>
            Close
          </button>
        }
      >
        {db.error && (
          <div className="error-box map-error" role="alert">
            <span>{db.error}</span>
            <button type="button" className="icon-button" aria-label="Dismiss error" onClick={db.clearError}>
              <X size={14} />
            </button>
          </div>
        )}
        {db.isLoading && db.maps.length === 0 ? (
          <div className="map-loading">
            <Loader2 size={20} className="spin" /> Loading maps...
          </div>
        ) : (
          <div className="map-sections">
            <section aria-label="Official Maps">
              <h3 className="map-section-title">
                <Lock size={14} aria-hidden /> Official Maps <span className="badge badge-neutral">{official.length}</span>
              </h3>
              <table className="server-table" data-testid="official-maps">
                <thead>
                  <tr>
                    <th>Map ID</th>
                    <th>Display Name</th>
                  </tr>
                </thead>
                <tbody>
                  {official.map((m) => (
                    <tr key={m.id}>
                      <td className="mono">{m.map_id}</td>
                      <td>{m.label}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
            <section aria-label="Custom Maps">
              <h3 className="map-section-title">
                Custom Maps {custom.length > 0 && <span className="badge badge-neutral">{custom.length}</span>}
                {editing === null && (
                  <button type="button" className="button button-small" onClick={() => setEditing({ ...EMPTY_ROW })}>
                    <Plus size={14} /> Add Map
                  </button>
                )}
              </h3>
              {custom.length === 0 && !adding ? (
                <button type="button" className="map-empty-add" onClick={() => setEditing({ ...EMPTY_ROW })}>
                  <Plus size={16} /> No custom maps — click to add one
                </button>
              ) : (
                <table className="server-table" data-testid="custom-maps">
                  <thead>
                    <tr>
                      <th>Map ID</th>
                      <th>Display Name</th>
                      <th>Mod ID</th>
                      <th>
                        <span className="sr-only">Actions</span>
                      </th>
                    </tr>
                  </thead>
                  <tbody>
                    {custom.map((m) =>
                      editing?.id === m.id ? (
                        <EditorRow key={m.id} row={editing} saving={saving} onChange={setEditing} onSave={() => void save()} onCancel={() => setEditing(null)} />
                      ) : (
                        <tr key={m.id} className="map-row" data-testid="custom-map-row">
                          <td className="mono">{m.map_id}</td>
                          <td>{m.label}</td>
                          <td className="mono">{m.mod_id || "—"}</td>
                          <td className="map-row-buttons map-row-actions">
                            <button
                              type="button"
                              className="icon-button"
                              aria-label={`Edit ${m.label}`}
                              disabled={adding}
                              onClick={() => setEditing({ id: m.id, mapId: m.map_id, label: m.label, modId: m.mod_id ?? "" })}
                            >
                              <Pencil size={14} />
                            </button>
                            <button type="button" className="icon-button" aria-label={`Remove ${m.label}`} disabled={adding} onClick={() => setRemoving(m)}>
                              <Trash2 size={14} />
                            </button>
                          </td>
                        </tr>
                      ),
                    )}
                    {adding && editorRow}
                  </tbody>
                </table>
              )}
            </section>
          </div>
        )}
      </Modal>
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(o) => !o && setRemoving(null)}
        title="Remove Custom Map"
        description={removing ? `Remove "${removing.label}" (${removing.map_id})? Servers currently using this map won't be affected.` : ""}
        actionLabel="Remove"
        destructive
        onConfirm={remove}
      />
    </>
  );
}
