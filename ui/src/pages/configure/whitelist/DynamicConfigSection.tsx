import { useMemo } from "react";
import type { PageProfile } from "../../../services/profile-record";
import { SwitchField, useSettingBinding } from "../fields";
import { DynamicConfigTable } from "./DynamicConfigTable";
import { useFileServerState } from "./file-server";
import { WlCard } from "./IdListCard";
import { pillTooltip, ServerPill, SourcePicker } from "./SourcePicker";
import { GLOBAL_DYNAMIC, useGlobalFile } from "./use-global-file";
import { classifySource, parseDynamic, writeDynamic } from "./whitelist-model";
import { useWhitelist } from "./WhitelistProvider";
import "./whitelist.css";

const HOSTING = "File Hosting Server";

// The dynamic configuration: the launch switch, where the server fetches the file from, and the
// file's settings.
export function DynamicConfigSection({ profile }: { profile: PageProfile }) {
  const wl = useWhitelist();
  const server = useFileServerState();
  const enabled = useSettingBinding("useDynamicConfig");
  const url = useSettingBinding("customDynamicConfigUrl");
  const source = classifySource(url.value);
  const group = source.source === "global" ? source.group : null;
  const globalFile = useGlobalFile(GLOBAL_DYNAMIC, group);
  const text = group ? globalFile.value : wl.data.dynamic;
  const entries = useMemo(() => parseDynamic(text), [text]);
  const on = enabled.booleanValue;
  const editable = (source.source === "local" || source.source === "global") && server.running && on;
  const setText = (t: string) => (group ? globalFile.setValue(t) : wl.setDynamicConfig(t));

  return (
    <div className="wl-section" data-testid="dynamic-config-section">
      <WlCard
        title="Dynamic Config"
        settingId="customDynamicConfigUrl"
        extra={
          <ServerPill
            online={server.enabled && server.running}
            tooltip={pillTooltip(server, { running: `${HOSTING} is running on port `, notRunning: `${HOSTING} is not running.`, disabled: `${HOSTING} is disabled. Enable it in Settings.` })}
          />
        }
      >
        <SwitchField iniSetting={enabled} id="useDynamicConfig" label="Enable Dynamic Config" description="Enable the -UseDynamicConfig command line argument" />
        <SourcePicker
          settingId="customDynamicConfigUrl"
          legend="Config URL Source"
          kind="dynamic"
          profileUuid={profile.uuid}
          server={server}
          disabled={!on}
          notRunningText={`${HOSTING} is not running. Enable it in Settings.`}
          customLabel="Dynamic Config URL"
          customPlaceholder="https://example.com/DynamicConfig.txt"
          customHelp="ARK will fetch the dynamic config from this URL."
        />
        <p className="wl-notice small">
          Dynamic Config allows you to remotely configure server multipliers like <code>XPMultiplier</code>, <code>HarvestAmountMultiplier</code>, and breeding settings without restarting the
          server. The configuration is checked every time the world is (auto)saved, unless an admin forces an immediate update using the <code>ForceUpdateDynamicConfig</code> command.
        </p>
      </WlCard>
      <WlCard
        title={group ? `Dynamic Config Editor (Global: ${group})` : "Dynamic Config Editor"}
        hint="DynamicConfig.txt - Configure server multipliers that can be updated without restarting."
        count={entries.length}
        settingId="whitelist.dynamic_config"
        disabled={!editable}
      >
        <DynamicConfigTable entries={entries} onChange={(next) => setText(writeDynamic(text, next))} disabled={!editable} loading={wl.isLoading || globalFile.loading} />
      </WlCard>
    </div>
  );
}
