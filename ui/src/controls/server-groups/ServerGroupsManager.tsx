import { MoreVertical, Plus } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { ActionModal, useBusyAction } from "../action-dialog";
import { BusyButton, ConfirmDialog } from "../ConfirmDialog";
import { call } from "../../shell";
import type { CreateServerGroupRequestInput, RconManagerResponse } from "../../shell/contract";
import { DEFAULT_GROUP_COLOR, editedMembers, filterGroups, groupServersText } from "./group-rules";
import { useCloseOnOutside } from "../close-on-outside";
import type { ServerGroup } from "../../services/installed-servers";
import type { Filled } from "../../services/record-forms";
import "../rcon-lists.css";
import type { ProfileName } from "../../services/profile-record";

type Server = ProfileName;

// The dialog's copy of a group: each field holds a value ("" for none).
type GroupForm = Filled<Pick<ServerGroup, "name" | "description" | "color" | "members">>;

const EMPTY_GROUP: GroupForm = { name: "", description: "", color: DEFAULT_GROUP_COLOR, members: [] };

// Whether the reply of a group command succeeded; a thrown error is a failure too.
async function succeeded(run: () => Promise<RconManagerResponse<unknown>>): Promise<boolean> {
  try {
    return (await run()).success;
  } catch {
    return false;
  }
}

function ColorField({ id, value, onChange }: { id: string; value: string; onChange: (v: string) => void }) {
  // The picker only takes #rrggbb; the text field keeps whatever is typed.
  const picker = /^#[0-9a-f]{6}$/i.test(value) ? value : DEFAULT_GROUP_COLOR;
  return (
    <div className="rcon-color">
      <input type="color" aria-label="Color picker" value={picker.toLowerCase()} onChange={(e) => onChange(e.target.value)} />
      <input id={id} className="input" placeholder={DEFAULT_GROUP_COLOR} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

function MemberChecks({ servers, checked, onChange }: { servers: readonly Server[]; checked: readonly string[]; onChange: (m: string[]) => void }) {
  if (servers.length === 0) return <p className="muted small">No servers available</p>;
  return (
    <div className="rcon-member-list">
      {servers.map((s) => (
        <label key={s.uuid} className="rcon-choice">
          <input
            type="checkbox"
            checked={checked.includes(s.uuid)}
            onChange={(e) => onChange(e.target.checked ? [...checked, s.uuid] : checked.filter((m) => m !== s.uuid))}
          />
          {s.name}
        </label>
      ))}
    </div>
  );
}

function GroupDialog({ group, servers, onClose, onSaved }: { group: ServerGroup | null; servers: readonly Server[]; onClose: () => void; onSaved: () => void }) {
  const [form, setForm] = useState<GroupForm>(() =>
    group ? { name: group.name, description: group.description ?? "", color: group.color ?? DEFAULT_GROUP_COLOR, members: [...group.members] } : EMPTY_GROUP,
  );
  const [busy, run] = useBusyAction();
  const save = async () => {
    if (!form.name.trim()) {
      toast.error("Please enter a group name");
      return;
    }
    if (!group && form.members.length === 0) {
      toast.error("Please select at least one server");
      return;
    }
    const installed = servers.map((s) => s.uuid);
    const request = {
      name: form.name.trim(),
      description: form.description.trim() || null,
      color: form.color,
      member_uuids: group ? editedMembers(group.members, installed, form.members) : form.members,
    } satisfies CreateServerGroupRequestInput;
    const ok = await run(() => succeeded(() => (group ? call("update_rcon_server_group", { request: { id: group.id, ...request } }) : call("create_rcon_server_group", { request }))));
    if (!ok) {
      toast.error(group ? "Failed to update server group" : "Failed to create server group");
      return;
    }
    toast.success(group ? "Server group updated successfully" : "Server group created successfully");
    onSaved();
    onClose();
  };
  const n = form.members.filter((m) => servers.some((s) => s.uuid === m)).length;
  return (
    <ActionModal
      busy={busy}
      onClose={onClose}
      title={group ? "Edit Server Group" : "Create Server Group"}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label={group ? "Save Changes" : "Create Group"} busyLabel="Saving..." onClick={() => void save()} />
        </>
      }
    >
      <div className="rcon-form">
        <label className="rcon-field">
          <span className="field-label">Group Name</span>
          <input className="input" placeholder="Enter group name" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
        </label>
        {group && (
          <label className="rcon-field">
            <span className="field-label">Description</span>
            <input className="input" placeholder="Enter group description (optional)" value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
          </label>
        )}
        <div className="rcon-field">
          <label className="field-label" htmlFor="group-color">
            Color
          </label>
          <ColorField id="group-color" value={form.color} onChange={(color) => setForm({ ...form, color })} />
          {group && <span className="muted small">This color appears next to the group&apos;s name</span>}
        </div>
        {!group && (
          <label className="rcon-field">
            <span className="field-label">Description (Optional)</span>
            <input className="input" placeholder="Enter group description" value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
          </label>
        )}
        <fieldset className="rcon-field rcon-fieldset">
          <legend className="field-label">{group ? "Members" : "Select Servers"}</legend>
          {group && <span className="muted small">Select which servers should be part of this group</span>}
          <MemberChecks servers={servers} checked={form.members} onChange={(members) => setForm({ ...form, members })} />
          {!group && (
            <span className="muted small">
              {n} server{n === 1 ? "" : "s"} selected
            </span>
          )}
        </fieldset>
      </div>
    </ActionModal>
  );
}

function GroupActions({ name, onEdit, onDelete }: { name: string; onEdit: () => void; onDelete: () => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useCloseOnOutside(open, box, () => setOpen(false));
  const pick = (act: () => void) => {
    setOpen(false);
    act();
  };
  return (
    <div className="rcon-menu" ref={box} onKeyDown={(e) => e.key === "Escape" && setOpen(false)}>
      <button type="button" className="icon-button" title="Group actions" aria-label={`Group actions of ${name}`} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        <MoreVertical size={14} aria-hidden />
      </button>
      {open && (
        <div className="rcon-menu-pop" role="menu">
          <button type="button" role="menuitem" autoFocus onClick={() => pick(onEdit)}>
            Edit Group
          </button>
          <button type="button" role="menuitem" onClick={() => pick(onDelete)}>
            Delete Group
          </button>
        </div>
      )}
    </div>
  );
}

// The groups of servers that commands and schedules target: a searchable table with its dialogs.
export function ServerGroupsManager({ servers, groups, onGroupsChanged }: { servers: readonly Server[]; groups: readonly ServerGroup[]; onGroupsChanged: () => void }) {
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<{ group: ServerGroup | null } | null>(null);
  const [deleting, setDeleting] = useState<ServerGroup | null>(null);
  const names = useMemo(() => new Map(servers.map((s) => [s.uuid, s.name])), [servers]);
  const shown = useMemo(() => filterGroups(groups, search, names), [groups, search, names]);
  const remove = async (g: ServerGroup) => {
    if (await succeeded(() => call("delete_rcon_server_group", { id: g.id }))) {
      toast.success("Server group deleted successfully");
      onGroupsChanged();
    } else toast.error("Failed to delete server group");
  };
  return (
    <div className="rcon-card" data-testid="groups-manager">
      <div className="rcon-card-head rcon-list-head">
        <h2 className="rcon-card-title">Server Groups ({groups.length})</h2>
        <div className="rcon-toolbar">
          <input className="input rcon-search" type="search" aria-label="Search groups" placeholder="Search groups, descriptions, or servers..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <button type="button" className="button button-small" onClick={() => setEditing({ group: null })}>
            <Plus size={14} aria-hidden /> Create Group
          </button>
        </div>
      </div>
      {shown.length === 0 ? (
        <p className="rcon-table-empty">{groups.length === 0 ? "No server groups yet. Create your first group to organize your servers." : "No groups match your search."}</p>
      ) : (
        <table className="rcon-table" data-testid="groups-table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Description</th>
              <th>Members</th>
              <th>Servers</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((g) => (
              <tr key={g.id} data-testid="group-row">
                <td>
                  {g.color && <span className="rcon-dot" style={{ background: g.color }} aria-hidden />}
                  {g.name}
                </td>
                <td>{g.description || <em className="muted">No description</em>}</td>
                <td>{g.members.length} server(s)</td>
                <td>{groupServersText(g.members, names)}</td>
                <td>
                  <GroupActions name={g.name} onEdit={() => setEditing({ group: g })} onDelete={() => setDeleting(g)} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {editing && <GroupDialog group={editing.group} servers={servers} onClose={() => setEditing(null)} onSaved={onGroupsChanged} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete Server Group"
        description={`Are you sure you want to delete the server group "${deleting?.name ?? ""}"?`}
        actionLabel="Delete Group"
        busyLabel="Deleting..."
        destructive
        onConfirm={() => (deleting ? remove(deleting) : undefined)}
      >
        <p className="rcon-warning">Warning: This action cannot be undone. The group will be permanently removed, but the servers themselves will not be affected.</p>
      </ConfirmDialog>
    </div>
  );
}
