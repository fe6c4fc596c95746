import { ChevronDown, SlidersHorizontal } from "lucide-react";
import { memo, useMemo, useState, type ComponentType, type KeyboardEvent, type ReactNode } from "react";
import type { PageProfile } from "../../../services/profile-record";
import { getSectionSettingIds, type PanelGroup, type SectionSpec, type TabSpec } from "../sections";
import { PanelFieldView } from "./PanelField";
import { SettingsTabContext } from "./settings-tab-context";
import "./tabs.css";

export interface SlotProps {
  profile: PageProfile;
  reloadAll: () => Promise<void>;
  section: SectionSpec;
  group: PanelGroup;
}
export type SlotRegistry = Readonly<Record<string, ComponentType<SlotProps>>>;

// What a section header offers at its right end: the section-wide sync, given the registry id,
// the header's title and the section's list (or the custom-INI sync for the two custom sections).
export type SyncRenderer = (section: SectionSpec, settingIds: string[]) => ReactNode;

export interface SettingsTabBodyProps {
  tab: TabSpec;
  profile: PageProfile;
  reloadAll: () => Promise<void>;
  slots: SlotRegistry;
  renderSync?: SyncRenderer;
}

// A slot whose editor is not part of the application yet.
function SlotNotAvailable({ section, group }: SlotProps) {
  return (
    <p className="muted section-not-available" data-testid="section-not-available">
      {group.subheading ?? section.title} is not available yet.
    </p>
  );
}

// A section's panel: groups of fields in a grid, each group under its subheading, and slots drawn
// by their own editors. Drawn only while the section is open.
export const SectionPanel = memo(function SectionPanel({ section, slots, profile, reloadAll }: { section: SectionSpec; slots: SlotRegistry; profile: PageProfile; reloadAll: () => Promise<void> }) {
  return (
    <div className="section-panel">
      {section.intro && <p className="section-intro muted">{section.intro}</p>}
      {section.panel.map((group, i) => {
        const Slot = group.slot ? (slots[group.slot] ?? SlotNotAvailable) : null;
        return (
          <div key={i} className="panel-group">
            {group.subheading && <h4 className="panel-subheading">{group.subheading}</h4>}
            {Slot ? (
              <Slot profile={profile} reloadAll={reloadAll} section={section} group={group} />
            ) : (
              <div className="panel-grid">
                {(group.fields ?? []).map((f) => (
                  <PanelFieldView key={f.id} field={f} />
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
});

// Up and down move between the section headers, Home and End to the first and last; Tab goes on
// into an open panel's fields.
function moveBetweenHeaders(e: KeyboardEvent<HTMLDivElement>) {
  const target = e.target as HTMLElement;
  if (!target.classList.contains("settings-accordion-trigger")) return;
  const triggers = Array.from(e.currentTarget.querySelectorAll<HTMLButtonElement>(".settings-accordion-trigger"));
  const i = triggers.indexOf(target as HTMLButtonElement);
  let next = -1;
  if (e.key === "ArrowDown") next = (i + 1) % triggers.length;
  else if (e.key === "ArrowUp") next = (i - 1 + triggers.length) % triggers.length;
  else if (e.key === "Home") next = 0;
  else if (e.key === "End") next = triggers.length - 1;
  if (next < 0) return;
  e.preventDefault();
  triggers[next].focus();
}

// One tab of settings: heading, description and its sections, of which any number are open.
export function SettingsTabBody({ tab, profile, reloadAll, slots, renderSync }: SettingsTabBodyProps) {
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set([tab.defaultOpen]));
  const toggle = (value: string) =>
    setOpen((now) => {
      const next = new Set(now);
      if (!next.delete(value)) next.add(value);
      return next;
    });
  const installPath = profile.installPath ?? profile.install_path ?? "";
  const context = useMemo(() => ({ installPath }), [installPath]);

  return (
    <SettingsTabContext.Provider value={context}>
      <div className="settings-tab">
        <div className="settings-tab-head">
          <h2 className="settings-tab-heading">{tab.heading}</h2>
          <p className="muted">{tab.description}</p>
        </div>
        <div className="settings-accordion" onKeyDown={moveBetweenHeaders}>
          {tab.sections.map((s) => {
            const isOpen = open.has(s.value);
            const headerId = `section-${s.value}-header`;
            const panelId = `section-${s.value}-panel`;
            return (
              <div key={s.value} className="settings-accordion-item" data-state={isOpen ? "open" : "closed"}>
                <div className="settings-accordion-header" data-accordion-value={s.value}>
                  <h3 className="settings-accordion-title">
                    <button type="button" id={headerId} className="settings-accordion-trigger" aria-expanded={isOpen} aria-controls={isOpen ? panelId : undefined} onClick={() => toggle(s.value)}>
                      <SlidersHorizontal size={16} aria-hidden="true" />
                      <span>{s.title}</span>
                      <ChevronDown size={16} className="settings-accordion-chevron" aria-hidden="true" />
                    </button>
                  </h3>
                  {renderSync && <div className="settings-accordion-sync">{renderSync(s, s.registryId ? getSectionSettingIds(s.registryId) : [])}</div>}
                </div>
                {isOpen && (
                  <div id={panelId} role="region" aria-labelledby={headerId} className="settings-accordion-panel">
                    <SectionPanel section={s} slots={slots} profile={profile} reloadAll={reloadAll} />
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
    </SettingsTabContext.Provider>
  );
}
