import { CircleHelp } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { PageProfile } from "../../../services/profile-record";
import type { TabSpec } from "../sections";
import { SettingsTabBody, type SlotRegistry } from "../tabs/SettingsTabBody";
import { CraftingCostEditor } from "./CraftingCostEditor";
import { EngramOverrideEditor } from "./EngramOverrideEditor";
import { ExcludedItemIdsEditor } from "./ExcludedItemIdsEditor";
import { ItemStatClampPanel } from "./ItemStatClampPanel";
import { LevelProgressionSection } from "./levels/LevelProgressionSection";
import { MapSpawnerEditor } from "./MapSpawnerEditor";
import { OverridesProvider } from "./levels/OverridesProvider";
import { StackSizeEditor } from "./StackSizeEditor";
import { SupplyCrateEditor } from "./SupplyCrateEditor";
import "./overrides.css";
import { renderSectionSync } from "../sync/render-section-sync";

// The tab's sections; each slot's editor is named in the slot registry below.
export const OVERRIDES_TAB: TabSpec = {
  heading: "Override Settings",
  description: "Configure advanced overrides including level progressions, crafting costs, engrams, loot crates, spawns, and item properties.",
  defaultOpen: "level-progressions",
  sections: [
    { value: "level-progressions", title: "Level Progression", registryId: "level-progressions", panel: [{ slot: "override-level-progressions" }] },
    {
      value: "supply-crates",
      title: "Supply Crates",
      registryId: "supply-crates",
      intro: "Override loot crates via ConfigOverrideSupplyCrateItems. Define crates, item sets, entries, and items.",
      panel: [{ slot: "override-supply-crates" }],
    },
    {
      value: "exclude-supply-crate-items",
      title: "Exclude ItemIDs from Supply Crates",
      registryId: "exclude-crate-item-ids",
      intro: "Exclude items from supply crates by specifying Item IDs. Writes ExcludeItemIndices to Game.ini. Multiple lines allowed.",
      panel: [{ slot: "override-excluded-item-ids" }],
    },
    { value: "item-stat-clamps", title: "Item Stat Clamping", registryId: "item-stat-clamps", panel: [{ slot: "override-item-stat-clamps" }] },
    {
      value: "map-spawner",
      title: "Map Spawner",
      registryId: "map-spawner",
      intro:
        "Configure map spawn containers to add, subtract, or override dino spawns. Writes ConfigAddNPCSpawnEntriesContainer, ConfigSubtractNPCSpawnEntriesContainer, and ConfigOverrideNPCSpawnEntriesContainer to Game.ini.",
      panel: [{ slot: "override-map-spawner" }],
    },
    { value: "crafting-costs", title: "Crafting Cost", registryId: "crafting-costs", panel: [{ slot: "override-crafting-costs" }] },
    { value: "stack-sizes", title: "Stack Sizes", registryId: "stack-sizes", panel: [{ slot: "override-stack-sizes" }] },
    {
      value: "engrams",
      title: "Engrams",
      registryId: "engrams",
      intro: "Configure Engram visibility, requirements, and automatic unlocks. Writes to Game.ini.",
      panel: [{ slot: "override-engrams" }],
    },
  ],
};

// A small help button whose text opens below it.
function Help({ label, children }: { label: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="override-help">
      <button type="button" className="button button-ghost icon-button" aria-label={label} title={label} aria-expanded={open} onClick={() => setOpen(!open)}>
        <CircleHelp size={14} />
      </button>
      {open && (
        <div className="override-help-text" role="note">
          {children}
        </div>
      )}
    </div>
  );
}

const OVERRIDE_SLOTS: SlotRegistry = {
  "override-level-progressions": () => <LevelProgressionSection />,
  "override-supply-crates": () => <SupplyCrateEditor />,
  "override-excluded-item-ids": () => <ExcludedItemIdsEditor />,
  "override-item-stat-clamps": () => <ItemStatClampPanel />,
  "override-map-spawner": () => <MapSpawnerEditor />,
  "override-crafting-costs": () => (
    <>
      <div className="override-intro">
        <Help label="Crafting costs help">
          <p>Items on left are the crafted items. Add resources on the right for costs.</p>
          <p>Each entry writes ConfigOverrideItemCraftingCosts to Game.ini.</p>
        </Help>
        <p className="muted">Define custom crafting costs per item class using ConfigOverrideItemCraftingCosts.</p>
      </div>
      <CraftingCostEditor />
    </>
  ),
  "override-stack-sizes": () => (
    <>
      <div className="override-intro">
        <Help label="Stack sizes help">
          <p>Override per-item stack sizes and adjust the global item stack size multiplier.</p>
          <p>Each entry writes ConfigOverrideItemMaxQuantity to Game.ini. Global multiplier writes ItemStackSizeMultiplier to GameUserSettings.ini.</p>
        </Help>
        <p className="muted">Per-item overrides via ConfigOverrideItemMaxQuantity, plus global multiplier.</p>
      </div>
      <StackSizeEditor />
    </>
  ),
  "override-engrams": () => <EngramOverrideEditor />,
};

export function OverrideSettingsTab({ profile, reloadAll }: { profile: PageProfile; reloadAll: () => Promise<void> }) {
  return (
    <OverridesProvider>
      <SettingsTabBody tab={OVERRIDES_TAB} profile={profile} reloadAll={reloadAll} slots={OVERRIDE_SLOTS} renderSync={renderSectionSync} />
    </OverridesProvider>
  );
}
