import { useMemo, useState } from "react";
import { useIni } from "../IniProvider";
import type { IniFileType } from "../ini-model";
import { customSectionsOf } from "./custom-section-sync";
import { CustomSectionSyncDialog } from "./CustomSectionSyncDialog";
import { SyncIconButton } from "./SectionSyncButton";
import { UNSAVED_SYNC_TEXT, useSyncScope } from "./sync-scope";

export interface CustomSectionSyncButtonProps {
  fileType: IniFileType;
  label: string;
  excludedSections: string[];
}

export function CustomSectionSyncButton({ fileType, label, excludedSections }: CustomSectionSyncButtonProps) {
  const scope = useSyncScope();
  const { iniContent } = useIni();
  const [open, setOpen] = useState(false);
  const sections = useMemo(() => customSectionsOf(iniContent, fileType, excludedSections), [iniContent, fileType, excludedSections]);
  if (!scope.source || scope.others.length === 0 || sections.length === 0) return null;
  return (
    <span data-sync-custom={fileType}>
      <SyncIconButton
        srText={`Sync ${label} sections to other servers`}
        tooltip={scope.unsaved ? UNSAVED_SYNC_TEXT : `Sync ${label} sections to other servers`}
        disabled={scope.unsaved}
        onOpen={() => setOpen(true)}
      />
      {open && <CustomSectionSyncDialog label={label} fileType={fileType} sections={sections} source={scope.source} others={scope.others} onClose={() => setOpen(false)} />}
    </span>
  );
}
