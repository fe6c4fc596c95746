import { Loader2, Trash2, X } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { OptionSelect } from "../../controls/OptionSelect";
import { SwitchField } from "../../controls/Switch";
import { Tabs } from "../../controls/Tabs";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import { useAdminListServerStatus } from "../../services/AdminListServerProvider";
import { useGlobalGroups } from "../../services/global-groups";
import { call, errorText } from "../../shell";
import type { ExistingFirewallRule } from "../../shell/contract";
import { PROTOCOL_OPTIONS, protocolOf, type FirewallProtocol } from "../../controls/firewall-protocol";
import type { MenuDialogProps } from "../menu-dialog";
import {
  adminIds,
  DEFAULT_PORT,
  duplicateGroupError,
  FILE_RULE,
  FILE_RULE_NAMES,
  groupNameError,
  groupRows,
  portFrom,
  ruleState,
  type RuleState,
} from "./file-hosting";
import "./global-dialogs.css";
import "./file-hosting.css";

type FileKind = "admin" | "cosmetic" | "dynamic";
type Texts = Record<FileKind, string>;
interface GroupEdit {
  texts: Texts;
  loaded: Texts;
  loading: boolean;
}
const EMPTY: Texts = { admin: "", cosmetic: "", dynamic: "" };
const NO_RULES: RuleState = { exists: false, active: false, protocol: "Both" };
type FwButton = "create" | "toggle" | "remove";
type Ask = "remove" | "toggle" | "discard" | null;

const FILE_TABS = [
  { value: "admin", label: "Admin Whitelist" },
  { value: "cosmetic", label: "Cosmetic Whitelist" },
  { value: "dynamic", label: "Dynamic Config" },
] as const;
const HINTS: Record<FileKind, string> = {
  admin: "One EOS ID per line",
  cosmetic: "Comma-separated entries: ModID|EnableDynamicDownload(0/1)|AllowNonDataOnly(0/1)",
  dynamic: "One setting per line: Key=Value",
};
const PLACEHOLDERS: Record<FileKind, string> = {
  admin: "Enter EOS IDs, one per line...",
  cosmetic: "ModID|1|1,ModID|1|0,...",
  dynamic: "XPMultiplier=1.0\nHarvestAmountMultiplier=1.0",
};


async function readSetting(key: string): Promise<string | null> {
  try {
    const row = await call("get_app_setting_by_key", { key });
    return typeof row?.value === "string" ? row.value : null;
  } catch (e) {
    console.error(`Failed to read setting ${key}:`, e);
    return null;
  }
}

async function loadRules(): Promise<RuleState> {
  const lists = await Promise.all(
    FILE_RULE_NAMES.map((name) =>
      call("get_existing_firewall_rules", { ruleNamePattern: name }).then(
        (r) => r,
        (): ExistingFirewallRule[] => [],
      ),
    ),
  );
  return ruleState(lists.flat());
}

export function FileHostingServerDialog({ open, onOpenChange }: MenuDialogProps) {
  const { groups, refreshGroups } = useGlobalGroups();
  const { triggerStatusRefresh } = useAdminListServerStatus();
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [enabled, setEnabled] = useState(false);
  const [portText, setPortText] = useState(String(DEFAULT_PORT));
  const [dirty, setDirty] = useState(false);
  const [rules, setRules] = useState<RuleState>(NO_RULES);
  const [protocol, setProtocol] = useState<FirewallProtocol>("Both");
  const [fwError, setFwError] = useState<string | null>(null);
  const [fwBusy, setFwBusy] = useState<FwButton | null>(null);
  const [fwResult, setFwResult] = useState<{ button: FwButton; ok: boolean } | null>(null);
  const [added, setAdded] = useState<string[]>([]);
  const [deleted, setDeleted] = useState<Set<string>>(new Set());
  const [edits, setEdits] = useState<Record<string, GroupEdit>>({});
  const [openGroup, setOpenGroup] = useState<string | null>(null);
  const [tab, setTab] = useState<FileKind>("admin");
  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState("");
  const [nameError, setNameError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState<Ask>(null);
  const port = portFrom(portText);

  const refreshRules = async () => {
    const state = await loadRules();
    setRules(state);
    if (state.exists) setProtocol(state.protocol);
  };

  const readRunning = async () => {
    const status = await call("get_whitelist_server_status");
    return Array.isArray(status) && status[0] === true;
  };

  const loading = useLoadWhileOpen(
    open,
    "settings",
    async ({ live }) => {
      setError(null);
      const isRunning = await readRunning();
      const on = await readSetting("admin_list_server_enabled");
      const storedPort = await readSetting("admin_list_server_port");
      if (!live()) return;
      setRunning(isRunning);
      setEnabled(on === "true");
      setPortText(String(portFrom(storedPort)));
      setDirty(false);
      setAdded([]);
      setDeleted(new Set());
      setEdits({});
      setOpenGroup(null);
      setCreating(false);
      await refreshRules();
    },
    () => setError("Failed to load settings"),
    [],
  );

  useEffect(() => {
    if (!fwResult) return;
    const t = setTimeout(() => setFwResult(null), 2000);
    return () => clearTimeout(t);
  }, [fwResult]);

  const change = () => setDirty(true);

  const firewall = async (button: FwButton, work: () => Promise<unknown>) => {
    setFwBusy(button);
    setFwError(null);
    try {
      await work();
      setFwResult({ button, ok: true });
      await refreshRules();
    } catch (e) {
      setFwError(errorText(e));
      setFwResult({ button, ok: false });
    } finally {
      setFwBusy(null);
    }
  };
  const fwCaption = (button: FwButton, idle: string, success: string) =>
    fwResult?.button === button ? (fwResult.ok ? success : "Failed") : idle;
  const fwTone = (button: FwButton) => (fwResult?.button === button ? (fwResult.ok ? " button-success" : " button-destructive") : "");

  const openRow = async (name: string, isNew: boolean) => {
    setOpenGroup(name);
    setTab("admin");
    if (edits[name] || isNew) return;
    setEdits((m) => ({ ...m, [name]: { texts: EMPTY, loaded: EMPTY, loading: true } }));
    try {
      const [ids, cosmetic, dynamic] = await Promise.all([
        call("read_global_whitelist_data", { groupName: name }),
        call("read_global_cosmetic_whitelist", { groupName: name }),
        call("read_global_dynamic_config", { groupName: name }),
      ]);
      const texts = { admin: ids.join("\n"), cosmetic: cosmetic.content, dynamic: dynamic.content };
      setEdits((m) => ({ ...m, [name]: { texts, loaded: texts, loading: false } }));
    } catch (e) {
      console.error("Failed to load group files:", e);
      toast.error("Failed to load group files");
      setEdits((m) => ({ ...m, [name]: { texts: EMPTY, loaded: EMPTY, loading: false } }));
    }
  };

  const setText = (name: string, kind: FileKind, value: string) => {
    setEdits((m) => {
      const e = m[name] ?? { texts: EMPTY, loaded: EMPTY, loading: false };
      return { ...m, [name]: { ...e, texts: { ...e.texts, [kind]: value } } };
    });
    change();
  };

  const addGroup = () => {
    const name = newName.trim();
    const bad = groupNameError(name);
    if (bad) {
      setNameError(bad);
      return;
    }
    const taken = duplicateGroupError(name, [...groups.filter((g) => !deleted.has(g.name)).map((g) => g.name), ...added]);
    if (taken) {
      toast.error(taken);
      return;
    }
    setAdded((a) => [...a, name]);
    setNewName("");
    setNameError(null);
    setCreating(false);
    change();
  };

  const removeGroup = (name: string, isNew: boolean) => {
    if (isNew) setAdded((a) => a.filter((n) => n !== name));
    else setDeleted((d) => new Set(d).add(name));
    if (openGroup === name) setOpenGroup(null);
    change();
  };

  const save = async () => {
    setError(null);
    setSaving(true);
    try {
      if (enabled && !running) {
        await call("start_whitelist_server_cmd", { port });
        setRunning(true);
      } else if (!enabled && running) {
        await call("stop_whitelist_server_cmd");
        setRunning(false);
      }
      await call("update_app_setting", { key: "admin_list_server_enabled", update: { value: enabled ? "true" : "false" } });
      await call("update_app_setting", { key: "admin_list_server_port", update: { value: String(port) } });
      for (const name of deleted) await call("delete_global_group", { name });
      for (const name of added) await call("create_global_group", { name });
      for (const [name, e] of Object.entries(edits)) {
        if (deleted.has(name)) continue;
        if (e.texts.admin !== e.loaded.admin) await call("save_global_whitelist_data", { groupName: name, ids: adminIds(e.texts.admin) });
        if (e.texts.cosmetic !== e.loaded.cosmetic) await call("save_global_cosmetic_whitelist", { groupName: name, content: e.texts.cosmetic });
        if (e.texts.dynamic !== e.loaded.dynamic) await call("save_global_dynamic_config", { groupName: name, content: e.texts.dynamic });
      }
      await refreshGroups();
      setAdded([]);
      setDeleted(new Set());
      setEdits({});
      setOpenGroup(null);
      setDirty(false);
      setRunning(await readRunning().catch(() => enabled));
      triggerStatusRefresh();
      toast.success("File hosting settings saved");
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const close = () => {
    if (dirty) setAsking("discard");
    else onOpenChange(false);
  };

  const rows = groupRows(groups, added, deleted);
  const edit = openGroup ? edits[openGroup] : undefined;
  const fwLocked = fwBusy !== null || saving;
  const isModified = (name: string) => {
    const e = edits[name];
    return !!e && (Object.keys(EMPTY) as FileKind[]).some((k) => e.texts[k] !== e.loaded[k]);
  };

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(o) => (o ? onOpenChange(true) : !saving && close())}
        title="File Hosting Server Settings"
        description="Configure an integrated web server to host files for your ARK servers. Servers can pull whitelists and other configuration files via HTTP."
        className="file-hosting-dialog"
        hideClose={saving}
        footer={
          <>
            <button className="button button-ghost" disabled={saving} onClick={close}>
              Cancel
            </button>
            <button className="button" disabled={!dirty || saving || loading} aria-busy={saving} onClick={() => void save()}>
              {saving ? "Saving..." : "Save Settings"}
            </button>
          </>
        }
      >
        {error && (
          <div className="error-box file-hosting-error" role="alert">
            <span>{error}</span>
            <button className="icon-button" aria-label="Dismiss error" onClick={() => setError(null)}>
              <X size={14} aria-hidden />
            </button>
          </div>
        )}
        {loading ? (
          <div className="spin-box" role="status">
            <Loader2 size={18} className="spin" aria-hidden /> Loading settings...
          </div>
        ) : (
          <div className="file-hosting-sections">
            <section className="settings-section" aria-label="Supported File Types">
              <h3 className="settings-section-title">Supported File Types</h3>
              <p className="switch-description">This server can host the following file types for your ARK servers</p>
              <ul className="file-types">
                <li>
                  <code>AllowedCheaterAccountIDs.txt</code> - Admin whitelist for server administrators
                </li>
                <li>
                  <code>CosmeticWhitelist.txt</code> - Custom cosmetic mods whitelist
                </li>
                <li>
                  <code>DynamicConfig.txt</code> - Dynamic server configuration (multipliers, rates)
                </li>
              </ul>
            </section>
            <section className="settings-section" aria-label="Server Control">
              <h3 className="settings-section-title">Server Control</h3>
              <p className="switch-description">Enable or disable the file hosting server</p>
              <SwitchField
                label="Enable File Hosting Server"
                description="Run a local HTTP server for file distribution. When enabled, the server will start automatically on app launch."
                checked={enabled}
                disabled={saving}
                onCheckedChange={(on) => {
                  setEnabled(on);
                  change();
                }}
              />
              {enabled && running && <p className="notice file-hosting-running">Server is running on port {port}</p>}
            </section>
            {enabled && (
              <>
                <section className="settings-section" aria-label="Port Configuration">
                  <h3 className="settings-section-title">Port Configuration</h3>
                  <p className="switch-description">Configure the port where the file hosting server listens</p>
                  <div className="setup-field">
                    <label htmlFor="file-hosting-port">Port Number</label>
                    <input
                      id="file-hosting-port"
                      className="input"
                      type="number"
                      min={1}
                      max={65535}
                      value={portText}
                      disabled={saving}
                      aria-describedby="file-hosting-port-help"
                      onChange={(e) => {
                        setPortText(e.target.value);
                        change();
                      }}
                      onBlur={() => setPortText(String(port))}
                    />
                    <p id="file-hosting-port-help" className="switch-description">
                      Default is 8080. Ensure this port is not in use by other applications. Changes will take effect when you save and restart.
                    </p>
                  </div>
                </section>
                <section className="settings-section" aria-label="Windows Firewall">
                  <h3 className="settings-section-title">Windows Firewall</h3>
                  <p className="switch-description">Create firewall rules for the file hosting server port</p>
                  {fwError && (
                    <div className="error-box file-hosting-error" role="alert">
                      <span>{fwError}</span>
                      <button className="icon-button" aria-label="Dismiss firewall error" onClick={() => setFwError(null)}>
                        <X size={14} aria-hidden />
                      </button>
                    </div>
                  )}
                  {rules.exists && (
                    <div className="file-hosting-rules">
                      <p className="card-title-row">
                        <span>Current Firewall Rules Status</span>
                        <span className={`badge ${rules.active ? "badge-green" : "badge-grey"}`}>{rules.active ? "Active" : "Inactive"}</span>
                      </p>
                      <p className="small">Rule: {FILE_RULE}</p>
                    </div>
                  )}
                  <div className="setup-field">
                    <span className="switch-label">Protocol</span>
                    <OptionSelect label="Protocol" options={PROTOCOL_OPTIONS} value={protocol} disabled={rules.exists || fwLocked} onChange={(v) => setProtocol(protocolOf(v))} />
                    <p className="switch-description">Select the protocol(s) for the firewall rule. TCP is standard for HTTP.</p>
                  </div>
                  <div className="file-hosting-buttons">
                    {!rules.exists ? (
                      <button
                        className={`button${fwTone("create")}`}
                        disabled={fwLocked}
                        onClick={() =>
                          void firewall("create", async () => {
                            await call("create_admin_list_firewall_rule", { port: String(port), protocol });
                            setRules({ exists: true, active: true, protocol });
                          })
                        }
                      >
                        {fwBusy === "create" ? "Creating..." : fwCaption("create", "Create Firewall Rule", "Created!")}
                      </button>
                    ) : (
                      <>
                        <button className={`button button-ghost${fwTone("toggle")}`} disabled={fwLocked} onClick={() => setAsking("toggle")}>
                          {fwCaption("toggle", rules.active ? "Disable Rules" : "Enable Rules", "Success!")}
                        </button>
                        <button className={`button button-destructive${fwTone("remove")}`} disabled={fwLocked} onClick={() => setAsking("remove")}>
                          {fwCaption("remove", "Remove", "Success!")}
                        </button>
                      </>
                    )}
                  </div>
                </section>
                <section className="settings-section" aria-label="Global File Hosting Groups">
                  <h3 className="settings-section-title">Global File Hosting Groups</h3>
                  <p className="switch-description">
                    Create shared file groups that can be used across multiple servers. Each group contains all supported file types.
                  </p>
                  {rows.length === 0 && <p className="muted small">No global groups yet. Create one to share file hosting configurations across servers.</p>}
                  <ul className="group-list">
                    {rows.map((r) => (
                      <li key={r.name} className={`group-row${openGroup === r.name ? " group-row-open" : ""}`}>
                        <button className="group-open" aria-expanded={openGroup === r.name} onClick={() => void openRow(r.name, r.isNew)}>
                          <span className="group-name">{r.name}</span>
                          {r.isNew && <span className="badge badge-green">New</span>}
                          {isModified(r.name) && <span className="badge badge-yellow">Modified</span>}
                          <span className="muted small">AllowedCheaterAccountIDs.txt, CosmeticWhitelist.txt, DynamicConfig.txt</span>
                        </button>
                        <button className="icon-button" aria-label={`Delete group ${r.name}`} disabled={saving} onClick={() => removeGroup(r.name, r.isNew)}>
                          <Trash2 size={14} aria-hidden />
                        </button>
                      </li>
                    ))}
                  </ul>
                  {openGroup && (
                    <div className="group-editor" aria-label={`Files of ${openGroup}`} role="group">
                      {edit?.loading ? (
                        <div className="spin-box" role="status">
                          <Loader2 size={16} className="spin" aria-hidden /> Loading files...
                        </div>
                      ) : (
                        <>
                          <Tabs label={`Files of ${openGroup}`} items={FILE_TABS} value={tab} onChange={(v) => setTab(v as FileKind)} idPrefix="group-files" />
                          <div role="tabpanel" id={`group-files-panel-${tab}`} aria-labelledby={`group-files-tab-${tab}`}>
                            <p className="switch-description">{HINTS[tab]}</p>
                            <textarea
                              className="input group-text"
                              aria-label={FILE_TABS.find((t) => t.value === tab)?.label}
                              placeholder={PLACEHOLDERS[tab]}
                              rows={8}
                              value={edit?.texts[tab] ?? ""}
                              disabled={saving}
                              onChange={(e) => setText(openGroup, tab, e.target.value)}
                            />
                          </div>
                        </>
                      )}
                    </div>
                  )}
                  {creating ? (
                    <div className="group-create">
                      <input
                        className="input"
                        aria-label="Group name"
                        placeholder="Group name (e.g., PvE-Cluster)"
                        value={newName}
                        autoFocus
                        aria-invalid={nameError !== null}
                        aria-describedby={nameError ? "group-name-error" : undefined}
                        onChange={(e) => {
                          setNewName(e.target.value.replace(/\s/g, ""));
                          setNameError(null);
                        }}
                        onKeyDown={(e) => {
                          if (e.key === "Enter") addGroup();
                          if (e.key === "Escape") {
                            e.stopPropagation();
                            setCreating(false);
                          }
                        }}
                      />
                      <button className="button" onClick={addGroup}>
                        Add
                      </button>
                      <button className="button button-ghost" onClick={() => setCreating(false)}>
                        Cancel
                      </button>
                      {nameError && (
                        <p id="group-name-error" className="field-error" role="alert">
                          {nameError}
                        </p>
                      )}
                    </div>
                  ) : (
                    <button className="button button-ghost" disabled={saving} onClick={() => setCreating(true)}>
                      Create Group
                    </button>
                  )}
                </section>
              </>
            )}
            <div className="notice server-notice-amber file-hosting-note" role="note">
              <strong>Manual File Editing:</strong> You can edit whitelist files directly in your server folder. Changes are automatically picked up without
              needing the UI.
            </div>
          </div>
        )}
      </Modal>
      {asking === "discard" && (
        <ConfirmDialog
          open
          onOpenChange={(o) => !o && setAsking(null)}
          title="Discard Changes"
          description="You have unsaved changes. Discard them?"
          actionLabel="Discard"
          destructive
          onConfirm={() => onOpenChange(false)}
        />
      )}
      {(asking === "remove" || asking === "toggle") && (
        <ConfirmDialog
          open
          onOpenChange={(o) => !o && setAsking(null)}
          title={asking === "remove" ? "Remove Firewall Rules" : rules.active ? "Disable Firewall Rules" : "Enable Firewall Rules"}
          description={
            asking === "remove"
              ? "Are you sure you want to remove the Windows Firewall rules for the File Hosting Server? This will delete the firewall rules."
              : `Are you sure you want to ${rules.active ? "disable" : "enable"} the firewall rules for the File Hosting Server?`
          }
          actionLabel={asking === "remove" ? "Remove" : rules.active ? "Disable Rules" : "Enable Rules"}
          destructive={asking === "remove"}
          onConfirm={() =>
            void (asking === "remove"
              ? firewall("remove", () => call("remove_admin_list_firewall_rule", { port: String(port) }))
              : firewall("toggle", () => call("set_admin_list_firewall_enabled", { port: String(port), enabled: !rules.active })))
          }
        />
      )}
    </>
  );
}
