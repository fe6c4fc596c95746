import type { PageProfile } from "../../../services/profile-record";
import { CheckList } from "./CheckList";

export interface TargetProfilePickerProps {
  // The other profiles (the source left out), in list order.
  profiles: PageProfile[];
  // Chosen uuids; onChange gives them in the order chosen. Runs go in list order.
  selected: readonly string[];
  onChange: (uuids: string[]) => void;
}

export function TargetProfilePicker({ profiles, selected, onChange }: TargetProfilePickerProps) {
  return (
    <CheckList
      title="Target Profiles"
      searchPlaceholder="Search profiles..."
      items={profiles.map((p) => ({ id: p.uuid, label: p.name, searchText: [p.install_path ?? p.installPath ?? ""], detail: p.install_path }))}
      selected={selected}
      onChange={onChange}
      emptyText="No other profiles available"
      noMatchText="No profiles match your search"
      noun="profiles"
      testId="target-profiles"
    />
  );
}

// The chosen targets in list order.
export function chosenTargets(profiles: readonly PageProfile[], selected: readonly string[]): PageProfile[] {
  return profiles.filter((p) => selected.includes(p.uuid));
}
