import { useMemo } from "react";
import { useProfileContext } from "../../../services/ProfileProvider";
import type { PageProfile } from "../../../services/profile-record";
import { useUnsavedChanges } from "../../../services/UnsavedChangesProvider";
import { useConfigInstallPath } from "../ConfigurationProviders";
import type { SyncTarget } from "./setting-copy";

export const UNSAVED_SYNC_TEXT = "Save or discard changes before syncing";

export const installPathOf = (p: PageProfile) => p.installPath ?? p.install_path ?? "";
export const targetOf = (p: PageProfile): SyncTarget => ({ uuid: p.uuid, name: p.name, installPath: installPathOf(p) });

export interface SyncScope {
  source: PageProfile | undefined;
  others: PageProfile[];
  unsaved: boolean;
}

// The profile list, or none where a part is drawn outside the application (editor tests): the
// hook reads its context first and only then complains, so catching keeps the hook order.
function useProfilesIfAny(): PageProfile[] {
  try {
    return useProfileContext().profiles;
  } catch {
    return NO_PROFILES;
  }
}
const NO_PROFILES: PageProfile[] = [];

// The page's profile (by its install path), the other profiles in list order, and whether the
// page holds edits: every sync reads the source from disk, so it waits for a save.
export function useSyncScope(): SyncScope {
  const installPath = useConfigInstallPath();
  const profiles = useProfilesIfAny();
  const { hasUnsavedChanges } = useUnsavedChanges();
  return useMemo(() => {
    const source = profiles.find((p) => installPathOf(p) === installPath);
    return { source, others: profiles.filter((p) => p !== source), unsaved: hasUnsavedChanges };
  }, [profiles, installPath, hasUnsavedChanges]);
}
