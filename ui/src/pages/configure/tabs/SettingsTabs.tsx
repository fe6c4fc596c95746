import type { PageProfile } from "../../../services/profile-record";
import { CommandLineSection } from "../commandline/CommandLineSection";
import { TAB_SPECS, type SettingsTabName } from "../sections";
import { AutomatedRestartsSection, AutomatedShutdownsSection } from "../schedules/ScheduleSection";
import { ServerSettingsSection } from "../server-settings/ServerSettingsSection";
import { DynamicConfigSection } from "../whitelist/DynamicConfigSection";
import { WhitelistingSection } from "../whitelist/WhitelistingSection";
import { MotdMessageEditor } from "../motd/MotdMessageEditor";
import { MemorialEditor } from "./MemorialEditor";
import { HarvestAmountEditor } from "../overrides/HarvestAmountEditor";
import { DinoCustomisationEditor } from "../overrides/DinoCustomisationEditor";
import { CustomGameIniEditor, CustomGameUserSettingsEditor } from "../custom-ini/CustomIniEditor";
import { SettingsTabBody, type SlotRegistry } from "./SettingsTabBody";
import { renderSectionSync } from "../sync/render-section-sync";

// The editors drawn by code inside the data-driven panels; a slot not named here shows that it
// is not available yet.
export const TAB_SLOTS: SlotRegistry = {
  "server-settings": ({ profile }) => <ServerSettingsSection profile={profile} />,
  "command-line": () => (
    <div data-setting-id="customCommandLineArguments">
      <CommandLineSection />
    </div>
  ),
  "automated-restarts": () => (
    <div data-setting-id="automatedRestartConfig">
      <AutomatedRestartsSection />
    </div>
  ),
  "automated-shutdowns": () => (
    <div data-setting-id="automatedShutdownConfig">
      <AutomatedShutdownsSection />
    </div>
  ),
  "valguero-memorial": () => <MemorialEditor />,
  whitelisting: ({ profile }) => <WhitelistingSection profile={profile} />,
  "dynamic-config": ({ profile }) => <DynamicConfigSection profile={profile} />,
  "message-of-the-day": () => <MotdMessageEditor />,
  "harvest-amounts": () => <HarvestAmountEditor />,
  "dino-customisation": () => <DinoCustomisationEditor />,
  "custom-gus": () => <CustomGameUserSettingsEditor />,
  "custom-gameini": () => <CustomGameIniEditor />,
};

interface TabProps {
  profile: PageProfile;
  reloadAll: () => Promise<void>;
}

const tabOf = (name: SettingsTabName) =>
  function SettingsTab({ profile, reloadAll }: TabProps) {
    return <SettingsTabBody tab={TAB_SPECS[name]} profile={profile} reloadAll={reloadAll} slots={TAB_SLOTS} renderSync={renderSectionSync} />;
  };

export const GeneralSettingsTab = tabOf("general");
export const RulesSettingsTab = tabOf("rules");
export const PlayerSettingsTab = tabOf("player");
export const DinoSettingsTab = tabOf("dino");
export const EnvironmentSettingsTab = tabOf("environment");
export const StructureSettingsTab = tabOf("structures");
export const ClusterSettingsTab = tabOf("cluster");
