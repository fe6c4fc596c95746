import { CheckList } from "./CheckList";

export interface PickableSetting {
  settingId: string;
  label: string;
  description?: string;
}

export interface SettingsPickListProps {
  settings: PickableSetting[];
  selected: readonly string[];
  onChange: (ids: string[]) => void;
}

export function SettingsPickList({ settings, selected, onChange }: SettingsPickListProps) {
  return (
    <CheckList
      title="Settings to Sync"
      searchPlaceholder="Search settings..."
      items={settings.map((s) => ({ id: s.settingId, label: s.label, searchText: [s.settingId, s.description ?? ""], detail: s.description }))}
      selected={selected}
      onChange={onChange}
      emptyText="No settings available"
      noMatchText="No settings match your search"
      noun="settings"
      testId="settings-pick"
    />
  );
}
