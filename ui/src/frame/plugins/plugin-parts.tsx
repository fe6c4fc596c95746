import { Loader2 } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { notifyError } from "../../controls/toast";
import { call, errorText } from "../../shell";
import type { PluginRemovalResult } from "../../shell/contract";
import type { InstalledPlugin, ServerWithPlugin } from "./remover-rules";
import { StatusDot } from "./StatusDot";
import "./plugins.css";
import { counted } from "../../controls/counted";

// The installed plugins while `open`; null while loading.
export function useInstalledPlugins(open: boolean): InstalledPlugin[] | null {
  const [plugins, setPlugins] = useState<InstalledPlugin[] | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setPlugins(null);
    call("get_all_plugins_across_servers")
      .then((list) => live && setPlugins(list))
      .catch((e) => {
        if (!live) return;
        setPlugins([]);
        notifyError("Failed to load plugins", e);
      });
    return () => {
      live = false;
    };
  }, [open]);
  return plugins;
}

// The servers that have `plugin`; null while loading or without a plugin.
export function useServersWithPlugin(plugin: string): ServerWithPlugin[] | null {
  const [servers, setServers] = useState<ServerWithPlugin[] | null>(null);
  useEffect(() => {
    setServers(null);
    if (!plugin) return;
    let live = true;
    call("get_servers_with_specific_plugin", { pluginName: plugin })
      .then((list) => live && setServers(list))
      .catch((e) => {
        if (!live) return;
        setServers([]);
        console.warn("servers with the plugin not loaded", errorText(e));
      });
    return () => {
      live = false;
    };
  }, [plugin]);
  return servers;
}

export function PluginSelect({ plugins, value, onChange }: { plugins: InstalledPlugin[] | null; value: string; onChange: (name: string) => void }) {
  return (
    <section className="plugin-section">
      <label className="plugin-field">
        <span className="plugin-section-title">Select Plugin</span>
        <select className="input" value={value} disabled={plugins === null} onChange={(e) => onChange(e.target.value)}>
          <option value="">{plugins === null ? "Loading plugins..." : "Choose a plugin"}</option>
          {(plugins ?? []).map((p) => (
            <option key={p.name} value={p.name}>
              {p.full_name} ({counted(p.server_count, "server")})
            </option>
          ))}
        </select>
      </label>
    </section>
  );
}

export type ListedServer = Pick<PluginRemovalResult, "profile_uuid" | "profile_name" | "server_status">;

// A list of servers to pick, each with a check box, a detail such as its version, and its status.
export function ServerChecklist<S extends ListedServer>({
  servers,
  selected,
  onChange,
  detail,
  emptyText,
  notReadyText,
}: {
  servers: S[] | null;
  selected: ReadonlySet<string>;
  onChange: (next: ReadonlySet<string>) => void;
  detail: (s: S) => string | null;
  emptyText: string;
  // Shown instead of the list while there is nothing to list from (no plugin chosen yet).
  notReadyText?: string;
}) {
  const list = servers ?? [];
  const all = list.length > 0 && selected.size === list.length;
  return (
    <section className="plugin-section" aria-label="Target Servers">
      <div className="plugin-row plugin-row-between">
        <h3 className="plugin-section-title">Target Servers ({selected.size} selected)</h3>
        <button
          className="button button-ghost button-small"
          disabled={list.length === 0}
          onClick={() => onChange(all ? new Set() : new Set(list.map((s) => s.profile_uuid)))}
        >
          {all ? "Deselect All" : "Select All"}
        </button>
      </div>
      {notReadyText ? (
        <p className="small muted">{notReadyText}</p>
      ) : servers === null ? (
        <p className="small muted">
          <Loader2 size={14} className="spin" /> Loading servers...
        </p>
      ) : list.length === 0 ? (
        <p className="small muted">{emptyText}</p>
      ) : (
        <ul className="plugin-server-list">
          {list.map((s) => {
            const extra = detail(s);
            return (
              <li key={s.profile_uuid} className="plugin-server">
                <label>
                  <input
                    type="checkbox"
                    checked={selected.has(s.profile_uuid)}
                    onChange={(e) => {
                      const next = new Set(selected);
                      if (e.target.checked) next.add(s.profile_uuid);
                      else next.delete(s.profile_uuid);
                      onChange(next);
                    }}
                  />
                  <span className="plugin-server-name">{s.profile_name}</span>
                </label>
                {extra && <span className="small muted">{extra}</span>}
                <StatusDot status={s.server_status} />
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

// The plugin's servers as the update helper and the remover list them.
export function PluginServerChecklist(props: { plugin: string; servers: ServerWithPlugin[] | null; selected: ReadonlySet<string>; onChange: (next: ReadonlySet<string>) => void }) {
  return (
    <ServerChecklist
      {...props}
      detail={(s) => (s.plugin_version ? `v${s.plugin_version}` : null)}
      emptyText="No servers found with this plugin installed"
      notReadyText={props.plugin ? undefined : "Select a plugin to see available servers"}
    />
  );
}

// A console command field with a button that fills in the preset, and the hint naming it.
export function PresetCommandField({
  id,
  label,
  value,
  placeholder,
  preset,
  noPresetText,
  onChange,
}: {
  id: string;
  label: string;
  value: string;
  placeholder: string;
  preset: string | null;
  noPresetText: string;
  onChange: (command: string) => void;
}) {
  return (
    <>
      <div className="plugin-field">
        <label htmlFor={id} className="plugin-section-title">
          {label}
        </label>
        <div className="plugin-row">
          <input id={id} className="input" value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
          <button className="button button-ghost" disabled={!preset} onClick={() => preset && onChange(preset)}>
            Use Preset
          </button>
        </div>
      </div>
      <p className="small muted">{preset ? `Use preset: ${preset}` : noPresetText}</p>
    </>
  );
}

// The preview's list of the chosen servers, each with its badge (if any) and status.
export function TargetList<S extends ListedServer>({ title, servers, badge }: { title: string; servers: readonly S[]; badge: (s: S) => ReactNode }) {
  return (
    <section className="plugin-section" aria-label={title}>
      <h3 className="plugin-section-title">{title}</h3>
      <ul className="plugin-server-list">
        {servers.map((s) => (
          <li key={s.profile_uuid} className="plugin-server">
            <span className="plugin-server-name">{s.profile_name}</span>
            {badge(s)}
            <StatusDot status={s.server_status} />
          </li>
        ))}
      </ul>
    </section>
  );
}

export function PreviewFooter({ onBack, label, enabled, destructive, onRun }: { onBack: () => void; label: string; enabled: boolean; destructive?: boolean; onRun: () => void }) {
  return (
    <>
      <button className="button button-ghost" onClick={onBack}>
        Back
      </button>
      <button className={destructive ? "button button-destructive" : "button"} disabled={!enabled} onClick={onRun}>
        {label}
      </button>
    </>
  );
}
