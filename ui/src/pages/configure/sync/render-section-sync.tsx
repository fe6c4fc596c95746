import type { SyncRenderer } from "../tabs/SettingsTabBody";
import { CustomSectionSyncButton } from "./CustomSectionSyncButton";
import { SectionSyncButton } from "./SectionSyncButton";

// Each section header's sync: the whole-section sync for the custom INI sections, else the
// section's settings.
export const renderSectionSync: SyncRenderer = (section, settingIds) =>
  section.customSync ? (
    <CustomSectionSyncButton fileType={section.customSync.fileType} label={section.title} excludedSections={section.customSync.excludedSections} />
  ) : section.registryId ? (
    <SectionSyncButton sectionId={section.registryId} label={section.registryTitle ?? section.title} settingIds={settingIds} />
  ) : null;

