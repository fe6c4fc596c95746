import { FolderOpen, Shuffle } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { pickFolder } from "../../../controls/folder-picker";
import { isInstalled } from "../../../services/arkapi-status";
import { call } from "../../../shell";
import { useCommandLine } from "../commandline/CommandLineProvider";
import { CheckboxField, SliderField, TextField, TimeField, type SettingBinding } from "../fields";
import { bindSetting } from "../fields/setting-binding";
import { useIni } from "../IniProvider";
import type { PanelField } from "../sections";
import { fieldTooltip, followUpWrites, isFieldDisabled, type RuleContext } from "./field-rules";
import { formatDuration, generateClusterId, quoteAddress, unquoteAddress } from "./editor-values";
import { useSettingsTab } from "./settings-tab-context";

// The window event other editors raise after writing a profile's files.
const CONFIG_SETTING_UPDATED = "configSettingUpdated";

// Whether the plugin framework is in the profile's installation, asked again after outside
// writes. A failing check counts as not installed; when installed, the launch arguments it needs
// are switched on by the back end.
function usePluginFrameworkInstalled(installPath: string): boolean {
  const [installed, setInstalled] = useState(false);
  const check = useCallback(async () => {
    let now = false;
    try {
      now = isInstalled(await call("check_arkapi_status", { installPath }));
    } catch {
      now = false;
    }
    setInstalled(now);
    if (now) await call("check_and_configure_arkapi", { installPath }).catch((e: unknown) => console.error("[CONFIG] plugin framework configuration failed:", e));
  }, [installPath]);
  useEffect(() => {
    if (!installPath) return;
    void check();
    const again = () => void check();
    window.addEventListener(CONFIG_SETTING_UPDATED, again);
    return () => window.removeEventListener(CONFIG_SETTING_UPDATED, again);
  }, [installPath, check]);
  return installed;
}

function DurationSlider({ field, binding, disabled, title }: { field: PanelField; binding: SettingBinding; disabled: boolean; title?: string }) {
  return (
    <div className="duration-setting">
      <div className="duration-title">
        <span aria-hidden="true">{field.label}</span>
        <span className="badge duration-badge" data-testid={`duration-${field.id}`}>
          {formatDuration(binding.numberValue)}
        </span>
      </div>
      <SliderField iniSetting={binding} id={field.id} label={field.label} hideLabel min={field.min!} max={field.max!} step={field.step} disabled={disabled} title={title} />
    </div>
  );
}

function FieldEditor({ field, binding, disabled, title }: { field: PanelField; binding: SettingBinding; disabled: boolean; title?: string }) {
  const common = { iniSetting: binding, id: field.id, label: field.label, disabled, title, description: field.description };
  switch (field.editor) {
    case "checkbox":
      return <CheckboxField {...common} />;
    case "slider":
      return <SliderField {...common} min={field.min!} max={field.max!} step={field.step} />;
    case "time":
      return <TimeField {...common} />;
    case "text":
      return <TextField {...common} placeholder={field.placeholder} />;
    case "quoted-url": {
      const shown: SettingBinding = { ...binding, value: unquoteAddress(binding.value), setValue: (t) => binding.setValue(quoteAddress(t)) };
      return <TextField {...common} iniSetting={shown} type="url" placeholder={field.placeholder} />;
    }
    case "cluster-id":
      return (
        <TextField
          {...common}
          placeholder={field.placeholder}
          suffix={
            <button type="button" className="button button-ghost icon-button" title="Generate random UUID" aria-label="Generate random UUID" disabled={disabled} onClick={() => binding.setValue(generateClusterId())}>
              <Shuffle size={14} />
            </button>
          }
        />
      );
    case "folder": {
      const browse = async () => {
        try {
          const chosen = await pickFolder(field.dialogTitle ?? field.label, binding.value);
          if (chosen) binding.setValue(chosen);
        } catch (e) {
          console.error("Failed to select directory:", e);
        }
      };
      return (
        <TextField
          {...common}
          placeholder={field.placeholder}
          suffix={
            <button type="button" className="button button-ghost icon-button" title="Browse for directory" aria-label="Browse for directory" disabled={disabled} onClick={() => void browse()}>
              <FolderOpen size={14} />
            </button>
          }
        />
      );
    }
    case "duration":
      return <DurationSlider field={field} binding={binding} disabled={disabled} title={title} />;
  }
}

// One field of a panel, bound to its setting, with the rules that tie it to others.
export function PanelFieldView({ field }: { field: PanelField }) {
  const ini = useIni();
  const cmd = useCommandLine();
  const { installPath } = useSettingsTab();
  const frameworkInstalled = usePluginFrameworkInstalledFor(field.id, installPath);
  const flag = (id: string) => bindSetting(id, ini, cmd).booleanValue;
  const ctx: RuleContext = { flag, pluginFrameworkInstalled: frameworkInstalled };
  const bound = bindSetting(field.id, ini, cmd);
  const binding: SettingBinding = {
    ...bound,
    setBooleanValue: (on) => {
      const follow = followUpWrites(field.id, on, flag);
      bound.setBooleanValue(on);
      for (const [id, value] of follow) bindSetting(id, ini, cmd).setBooleanValue(value);
    },
  };
  const title = fieldTooltip(field.id, ctx) ?? field.tooltip;
  return (
    <div className={`panel-field${field.wide ? " panel-field-wide" : ""}`}>
      <FieldEditor field={field} binding={binding} disabled={isFieldDisabled(field.id, ctx)} title={title} />
    </div>
  );
}

// Only the old-console field asks the back end; hooks cannot be called conditionally, so the
// others pass an empty path and ask nothing.
function usePluginFrameworkInstalledFor(id: string, installPath: string): boolean {
  return usePluginFrameworkInstalled(id === "enableOldConsole" ? installPath : "");
}
