import { AlertTriangle, Eye, EyeOff, Wand2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { useServerStatus } from "../../../services/GlobalServerStatusProvider";
import { useMapDatabase, type MapRecord } from "../../../services/map-database";
import type { PortConflict } from "../../../services/port-conflicts";
import { usePortConflict } from "../../../services/PortConflictProvider";
import type { PageProfile } from "../../../services/profile-record";
import { call } from "../../../shell";
import { useArgument, useCommandLine } from "../commandline/CommandLineProvider";
import { ComboboxField, SelectField, SliderField, TextField, useSettingBinding, type SettingBinding } from "../fields";
import { CheckboxField } from "../fields/SimpleFields";
import {
  adjustedMods,
  bindOptionsFromDetailed,
  bindOptionsFromPlain,
  clashTooltip,
  CULTURE_OPTIONS,
  generatePassword,
  INITIAL_BIND_OPTIONS,
  moddedMapText,
  multihomeFlagFor,
  platformChecked,
  SERVER_PLATFORM_OPTIONS,
  togglePlatform,
  wholePort,
  type ClashField,
} from "./server-settings-model";
import "./server-settings.css";

const portOrNone = (n: number | undefined) => (n ? n : null);

function ClashIcon({ field, conflicts }: { field: ClashField; conflicts: readonly PortConflict[] }) {
  if (conflicts.length === 0) return null;
  const tip = clashTooltip(field, conflicts);
  return (
    <span className="port-clash-icon" title={tip} role="img" aria-label={tip} data-clash={field}>
      <AlertTriangle size={13} />
    </span>
  );
}

function Counter({ length, limit }: { length: number; limit: number }) {
  return (
    <span className={`length-counter${length > limit ? " text-red" : ""}`} data-over={length > limit || undefined}>
      {length}/{limit}
    </span>
  );
}

function PasswordField({ binding, id, label, placeholder, disabled, limit }: { binding: SettingBinding; id: string; label: string; placeholder: string; disabled?: boolean; limit?: number }) {
  const [shown, setShown] = useState(false);
  const tip = binding.definition.description;
  return (
    <div className={`setting-field password-field${disabled ? " disabled" : ""}`} data-setting-id={id} title={tip}>
      <label htmlFor={id} className="setting-label" title={tip}>
        {label}
      </label>
      <div className="text-field-line">
        <input
          id={id}
          data-setting-id={id}
          title={tip}
          className="input"
          type={shown ? "text" : "password"}
          autoComplete="new-password"
          placeholder={placeholder}
          disabled={disabled}
          value={binding.value}
          onChange={(e) => binding.setValue(e.target.value)}
        />
        {limit !== undefined && <Counter length={binding.value.length} limit={limit} />}
        <button type="button" className="button button-ghost" aria-pressed={shown} onClick={() => setShown((s) => !s)}>
          {shown ? <EyeOff size={13} aria-hidden /> : <Eye size={13} aria-hidden />} {shown ? "Hide" : "Show"}
        </button>
        <button type="button" className="button button-ghost" disabled={disabled} title="Generate password" onClick={() => binding.setValue(generatePassword())}>
          <Wand2 size={13} aria-hidden /> Generate password
        </button>
      </div>
    </div>
  );
}

function SubHeading({ children }: { children: ReactNode }) {
  return <h3 className="server-settings-subheading">{children}</h3>;
}

// The ports of every profile, read once, and this page's own ports whenever they change.
function usePortRegistry(profile: PageProfile, port: string, rconPort: string) {
  const { registerPorts, getPortConflicts } = usePortConflict();
  useEffect(() => {
    call("get_all_profiles_ports")
      .then((list) => {
        for (const p of Array.isArray(list) ? list : []) registerPorts(p.uuid, p.name, portOrNone(p.port), portOrNone(p.rcon_port), portOrNone(p.staging_rcon_port));
      })
      .catch((e: unknown) => console.error("[SERVER-SETTINGS] Failed to read the ports of all profiles:", e));
  }, [registerPorts]);
  useEffect(() => {
    registerPorts(profile.uuid, profile.name, wholePort(port), wholePort(rconPort));
  }, [profile.uuid, profile.name, port, rconPort, registerPorts]);
  const game = wholePort(port);
  return {
    port: getPortConflicts(profile.uuid, "port", game),
    rawPort: game === null ? [] : getPortConflicts(profile.uuid, "port", game + 1),
    rconPort: getPortConflicts(profile.uuid, "rconPort", wholePort(rconPort)),
  };
}

function useBindOptions() {
  const [options, setOptions] = useState(INITIAL_BIND_OPTIONS);
  useEffect(() => {
    let live = true;
    const plain = () =>
      call("get_bindable_ips")
        .then((list) => {
          const o = bindOptionsFromPlain(list);
          if (live && o.length > 0) setOptions(o);
        })
        .catch((e: unknown) => console.error("[SERVER-SETTINGS] Failed to list bindable addresses:", e));
    call("get_bindable_ips_detailed")
      .then((list) => {
        if (list.length === 0) return plain();
        if (live) setOptions(bindOptionsFromDetailed(list));
      })
      .catch(() => plain());
    return () => {
      live = false;
    };
  }, []);
  return options;
}

interface PendingMap {
  map: MapRecord;
  current: MapRecord | undefined;
}

// Identity, networking, access and limits of one server: the first section of the General tab.
export function ServerSettingsSection({ profile }: { profile: PageProfile }) {
  const { status } = useServerStatus(profile.trackingId ?? profile.tracking_id);
  const offline = status === "Offline";
  const cmd = useCommandLine();
  const maps = useMapDatabase();

  const sessionName = useSettingBinding("sessionName");
  const mapSelection = useSettingBinding("mapSelection");
  const culture = useSettingBinding("culture");
  const port = useSettingBinding("port");
  const rconPort = useSettingBinding("rconPort");
  const enableRCON = useSettingBinding("enableRCON");
  const serverPassword = useSettingBinding("serverPassword");
  const adminPassword = useSettingBinding("serverAdminPassword");
  const spectatorPassword = useSettingBinding("spectatorPassword");
  const multiHomeEnabled = useSettingBinding("multiHomeEnabled");
  const multiHomeIp = useSettingBinding("multiHomeIp");
  const maxBackups = useSettingBinding("maxNumOfSaveBackups");
  const idlePeriod = useSettingBinding("kickIdlePlayersPeriod");
  const maxPlayers = useSettingBinding("winLiveMaxPlayers");
  const autoSave = useSettingBinding("autoSavePeriodMinutes");
  const afk = useSettingBinding("enableAfkKickPlayerCountPercent");
  const platform = useSettingBinding("serverPlatform");
  const backupsArg = useArgument("MaxNumOfSaveBackups");
  const idleArg = useArgument("EnableIdlePlayerKick");
  const mods = useArgument("mods");

  const clashes = usePortRegistry(profile, port.value, rconPort.value);
  const bindOptions = useBindOptions();
  const [asking, setAsking] = useState<PendingMap | null>(null);

  // The multihome flag follows the address once the operator changes it.
  const lastAddress = useRef<string | null>(null);
  useEffect(() => {
    if (lastAddress.current !== null && lastAddress.current !== multiHomeIp.value) {
      const flag = multihomeFlagFor(multiHomeIp.value, multiHomeEnabled.booleanValue, multiHomeEnabled.exists);
      if (flag !== undefined) multiHomeEnabled.setBooleanValue(flag);
    }
    lastAddress.current = multiHomeIp.value;
  }, [multiHomeIp.value, multiHomeEnabled]);

  const adjustMods = (oldMods: string | null | undefined, newMods: string | null | undefined) => {
    const next = adjustedMods(mods.value, mods.enabled, oldMods, newMods);
    if (next === undefined) return;
    if (next === "") cmd.updateArgument("mods", false, "");
    else cmd.updateArgument("mods", true, next);
  };
  const chooseMap = (mapId: string) => {
    const chosen = maps.maps.find((m) => m.map_id === mapId);
    const current = maps.maps.find((m) => m.map_id === mapSelection.value);
    if (chosen?.mod_id) {
      setAsking({ map: chosen, current });
      return;
    }
    mapSelection.setValue(mapId);
    if (current?.mod_id) adjustMods(current.mod_id, null);
  };
  const mapBinding: SettingBinding = { ...mapSelection, setValue: chooseMap };

  const sessionLength = sessionName.value.length;
  return (
    // The section's header is drawn by the tab around it.
    <div className="settings-section server-settings">

      <SubHeading>Server Identity &amp; Networking</SubHeading>
      <TextField
        iniSetting={sessionName}
        id="sessionName"
        label="Session Name"
        placeholder="Enter server name"
        description="The name of your server as it appears in the server browser"
        suffix={<Counter length={sessionLength} limit={50} />}
      />
      <div className="server-settings-row identity-row">
        <SelectField iniSetting={mapBinding} id="mapSelection" label="Map Selection" placeholder="Select a map" options={maps.mapOptions} />
        <SelectField iniSetting={culture} id="culture" label="Culture/Language" placeholder="Select culture" options={CULTURE_OPTIONS} />
        <div className="server-settings-pair">
          <div className="clash-wrap">
            <TextField iniSetting={port} id="port" label="Port" type="number" placeholder="27015" disabled={!offline} />
            <ClashIcon field="port" conflicts={clashes.port} />
          </div>
          {/* Follows the game port, so it is greyed with it while the server runs. */}
          <div className="clash-wrap">
            <div className={`setting-field raw-port${offline ? "" : " disabled"}`}>
              <label htmlFor="rawPort" className="setting-label">
                Raw Port
              </label>
              <div className="text-field-line">
                <input id="rawPort" className="input" readOnly disabled={!offline} value={wholePort(port.value) === null ? "" : String(wholePort(port.value)! + 1)} />
              </div>
            </div>
            <ClashIcon field="rawPort" conflicts={clashes.rawPort} />
          </div>
        </div>
        <div className="server-settings-pair">
          <div className="clash-wrap">
            <TextField iniSetting={rconPort} id="rconPort" label="RCON Port" type="number" disabled={!offline} />
            <ClashIcon field="rconPort" conflicts={clashes.rconPort} />
          </div>
          <CheckboxField iniSetting={enableRCON} id="enableRCON" label="Enable" />
        </div>
      </div>

      <SubHeading>Access &amp; Security</SubHeading>
      <PasswordField binding={serverPassword} id="serverPassword" label="Server Password" placeholder="Leave empty for no password" limit={24} />
      <PasswordField binding={adminPassword} id="serverAdminPassword" label="Admin Password" placeholder="Enter admin password" disabled={!offline} />
      <PasswordField binding={spectatorPassword} id="spectatorPassword" label="Spectator Password" placeholder="Enter spectator password" />
      <ComboboxField iniSetting={multiHomeIp} id="multiHomeIp" label="Multihome IP" placeholder="0.0.0.0 (all)" options={bindOptions} disabled={!offline} />

      <SubHeading>Server Settings</SubHeading>
      <div className="server-settings-row">
        <div className="setting-field" title="Enable or disable Max Save Backups argument" data-setting-id="enable-maxNumOfSaveBackups">
          <span className="setting-label">Enable Max Save Backups</span>
          <label className="checkbox-line">
            <input type="checkbox" aria-label="Enable Max Save Backups" checked={backupsArg.enabled} onChange={(e) => backupsArg.setEnabled(e.target.checked)} /> Enable
          </label>
        </div>
        <SliderField iniSetting={maxBackups} id="maxNumOfSaveBackups" label="Max Save Backups" min={0} max={100} description="Maximum number of rolling save backups to keep" disabled={!backupsArg.enabled} />
      </div>
      <div className="server-settings-row">
        <div className="setting-field" data-setting-id="enableIdlePlayerKick" title="Cause characters that have not moved or interacted within the KickIdlePlayersPeriod (GameUserSettings.ini) to be kicked.">
          <span className="setting-label">Enable Idle Player Kick</span>
          <label className="checkbox-line">
            <input type="checkbox" aria-label="Enable Idle Player Kick" checked={idleArg.enabled} onChange={(e) => idleArg.setEnabled(e.target.checked)} /> Enable
          </label>
        </div>
        <SliderField iniSetting={idlePeriod} id="kickIdlePlayersPeriod" label="Kick Idle Players (Seconds)" min={0} max={50000} description="Time in seconds before idle players are kicked (0 to disable)" disabled={!idleArg.enabled} />
      </div>
      <SliderField iniSetting={maxPlayers} id="winLiveMaxPlayers" label="Max Players" min={1} max={150} description="Maximum number of players that can join your server" />
      <SliderField iniSetting={autoSave} id="autoSavePeriodMinutes" label="Auto Save Period (Minutes)" min={1} max={120} description="How often the server automatically saves the game" />
      <SliderField iniSetting={afk} id="enableAfkKickPlayerCountPercent" label="AFK Kick Threshold" min={0} max={1} step={0.01} />
      <fieldset className="setting-field platform-field" data-setting-id="serverPlatform" title={platform.definition.description}>
        <legend className="setting-label">Server Platform</legend>
        <div className="platform-boxes">
          {SERVER_PLATFORM_OPTIONS.map((o) => (
            <label key={o.value} className="checkbox-line">
              <input type="checkbox" checked={platformChecked(platform.value, o.value)} onChange={() => platform.setValue(togglePlatform(platform.value, o.value))} /> {o.label}
            </label>
          ))}
        </div>
      </fieldset>

      <ConfirmDialog
        open={asking !== null}
        onOpenChange={(open) => {
          if (!open) setAsking(null);
        }}
        title="Modded Map Selected"
        description={
          asking ? (
            <>
              {moddedMapText(asking.map.label, asking.map.mod_id ?? "", asking.current?.mod_id).map((line) => (
                <span key={line} className="modded-map-line">
                  {line}
                </span>
              ))}
            </>
          ) : null
        }
        actionLabel="Confirm"
        cancelLabel="Cancel"
        onConfirm={() => {
          if (!asking) return;
          mapSelection.setValue(asking.map.map_id);
          adjustMods(asking.current?.mod_id, asking.map.mod_id);
        }}
      />
    </div>
  );
}
