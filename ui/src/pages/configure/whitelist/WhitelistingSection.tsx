import { useMemo } from "react";
import type { PageProfile } from "../../../services/profile-record";
import { SliderField, SwitchField, useSettingBinding } from "../fields";
import { useFileServerState } from "./file-server";
import { CosmeticWhitelistEditor } from "./CosmeticWhitelistEditor";
import { IdListCard, WlCard } from "./IdListCard";
import { pillTooltip, ServerPill, SourcePicker } from "./SourcePicker";
import { GLOBAL_ADMIN, GLOBAL_COSMETIC, useGlobalFile } from "./use-global-file";
import { classifySource, normaliseIds, parseCosmetic } from "./whitelist-model";
import { useWhitelist } from "./WhitelistProvider";
import "./whitelist.css";

const ADMIN = "Admin List Server";
const HOSTING = "File Hosting Server";
const texts = (name: string) => ({
  running: `${name} is running on port `,
  notRunning: `${name} is not running. Check Settings → ${name}.`,
  disabled: `${name} is disabled. Enable it in Settings → ${name}.`,
});

const withGroup = (title: string, group: string | null) => (group ? `${title} (Global: ${group})` : title);

// The admin list, join lists and cosmetic whitelist of a profile, each kept in its folder or in a
// global group and served by the file server.
export function WhitelistingSection({ profile }: { profile: PageProfile }) {
  const wl = useWhitelist();
  const server = useFileServerState();
  const online = server.enabled && server.running;
  const adminUrl = useSettingBinding("AdminListURL");
  const cosmeticUrl = useSettingBinding("cosmeticWhitelistOverride");
  const interval = useSettingBinding("UpdateAllowedCheatersInterval");
  const exclusive = useSettingBinding("exclusiveJoin");
  const admin = classifySource(adminUrl.value);
  const cosmetic = classifySource(cosmeticUrl.value);
  const adminGroup = admin.source === "global" ? admin.group : null;
  const cosmeticGroup = cosmetic.source === "global" ? cosmetic.group : null;
  const globalAdmin = useGlobalFile(GLOBAL_ADMIN, adminGroup);
  const globalCosmetic = useGlobalFile(GLOBAL_COSMETIC, cosmeticGroup);
  const servedEditable = (source: string) => (source === "local" || source === "global") && server.running;
  const adminEditable = servedEditable(admin.source);
  const cosmeticEditable = servedEditable(cosmetic.source);
  const cosmeticText = cosmeticGroup ? globalCosmetic.value : wl.data.cosmetic;
  const cosmeticCount = useMemo(() => parseCosmetic(cosmeticText).length, [cosmeticText]);

  const adminIds = adminGroup ? globalAdmin.value : wl.data.allowed_cheaters;
  const addAdmin = (id: string) => (adminGroup ? globalAdmin.setValue(normaliseIds([...globalAdmin.value, id])) : wl.addId("allowed_cheaters", id));
  const removeAdmin = (id: string) => (adminGroup ? globalAdmin.setValue(globalAdmin.value.filter((x) => x !== id)) : wl.removeId("allowed_cheaters", id));

  return (
    <div className="wl-section" data-testid="whitelisting-section">
      <WlCard title="Admin List Server Configuration" settingId="AdminListURL" extra={<ServerPill online={online} tooltip={pillTooltip(server, texts(ADMIN))} />}>
        <SourcePicker
          settingId="AdminListURL"
          legend="Admin List Source"
          kind="admin"
          profileUuid={profile.uuid}
          server={server}
          notRunningText={`${ADMIN} is not running. Enable it in Settings → ${ADMIN}.`}
          customLabel="Admin List URL"
          customPlaceholder="https://example.com/AllowedCheaterAccountIDs.txt"
          customHelp="ARK will fetch the admin list from this URL at the configured interval."
        />
        {admin.source !== "disabled" && (
          <SliderField
            iniSetting={interval}
            id="UpdateAllowedCheatersInterval"
            label="Update Interval (seconds)"
            description="How often ARK should check for updated admin lists. Minimum is 60 seconds."
            min={60}
            max={3600}
            step={60}
          />
        )}
        <p className="wl-notice small">
          You can edit <code>AllowedCheaterAccountIDs.txt</code> directly in your server folder. Changes are automatically picked up without needing the UI.
        </p>
      </WlCard>

      <IdListCard
        title={withGroup("Admin Whitelist", adminGroup)}
        description="AllowedCheaterAccountIDs.txt - EOS IDs that will be granted admin permissions on the server."
        ids={adminIds}
        onAdd={addAdmin}
        onRemove={removeAdmin}
        settingId="whitelist.allowed_cheaters"
        disabled={!adminEditable}
        loading={wl.isLoading || globalAdmin.loading}
      />

      <WlCard title="Cosmetic Whitelist Configuration" settingId="cosmeticWhitelistOverride" extra={<ServerPill online={online} tooltip={pillTooltip(server, texts(HOSTING))} />}>
        <SourcePicker
          settingId="cosmeticWhitelistOverride"
          legend="Cosmetic Whitelist Source"
          kind="cosmetic"
          profileUuid={profile.uuid}
          server={server}
          notRunningText={`${HOSTING} is not running. Enable it in Settings → ${HOSTING}.`}
          customLabel="Cosmetic Whitelist URL"
          customPlaceholder="https://example.com/CosmeticWhitelist.txt"
          customHelp="ARK will fetch the cosmetic whitelist from this URL."
        />
        <p className="wl-notice small">
          Cosmetic whitelist format: <code>ModID|EnableDynamicDownload(0/1)|AllowNonDataOnly(0/1)</code> entries separated by commas.
        </p>
      </WlCard>

      <WlCard
        title={withGroup("Cosmetic Whitelist", cosmeticGroup)}
        hint="CosmeticWhitelist.txt - Cosmetic mods that are whitelisted for this server."
        count={cosmeticEditable && cosmeticCount > 0 ? cosmeticCount : undefined}
        settingId="whitelist.cosmetic"
        disabled={!cosmeticEditable}
      >
        <CosmeticWhitelistEditor
          text={cosmeticText}
          onChange={(t) => (cosmeticGroup ? globalCosmetic.setValue(t) : wl.setCosmeticWhitelist(t))}
          disabled={!cosmeticEditable}
          loading={wl.isLoading || globalCosmetic.loading}
        />
      </WlCard>

      <IdListCard
        title="Player Join No-Check"
        description="PlayersJoinNoCheckList - A Whitelist which allows players to bypass the maximum number of players on the server. Players not on this whitelist are still subject to the maximum player count."
        ids={wl.data.players_no_check_win64}
        onAdd={(id) => wl.addId("players_no_check_win64", id)}
        onRemove={(id) => wl.removeId("players_no_check_win64", id)}
        settingId="whitelist.players_no_check"
        loading={wl.isLoading}
      />

      <SwitchField
        iniSetting={exclusive}
        id="exclusiveJoin"
        label="Exclusive Join Mode"
        description="Activate a whitelist only mode on the server, allowing players to join if added to the allow list."
      />
      <IdListCard
        title="Exclusive Join"
        description="PlayersExclusiveJoinList - Players that are not on this whitelist will not be able to join the server. -exclusivejoin must be enabled to use this."
        ids={wl.data.players_exclusive_join_win64}
        onAdd={(id) => wl.addId("players_exclusive_join_win64", id)}
        onRemove={(id) => wl.removeId("players_exclusive_join_win64", id)}
        settingId="whitelist.players_exclusive_join"
        disabled={!exclusive.booleanValue}
        loading={wl.isLoading}
      />
    </div>
  );
}
