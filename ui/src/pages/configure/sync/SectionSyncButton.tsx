import { RefreshCcw } from "lucide-react";
import { useState, type MouseEvent } from "react";
import { SectionSyncDialog } from "./SectionSyncDialog";
import { UNSAVED_SYNC_TEXT, useSyncScope } from "./sync-scope";
import "./sync.css";

export interface SyncIconButtonProps {
  srText: string;
  tooltip: string;
  disabled: boolean;
  onOpen: () => void;
}

// The small header button: its click never reaches the header (which would fold the section).
export function SyncIconButton({ srText, tooltip, disabled, onOpen }: SyncIconButtonProps) {
  const click = (e: MouseEvent) => {
    e.stopPropagation();
    e.preventDefault();
    if (!disabled) onOpen();
  };
  return (
    <span title={tooltip} className="sync-button-wrap">
      <button type="button" className="button button-ghost button-small sync-button" aria-label={srText} disabled={disabled} onClick={click}>
        <RefreshCcw size={14} aria-hidden="true" />
      </button>
    </span>
  );
}

export interface SectionSyncButtonProps {
  sectionId: string;
  label: string;
  settingIds: string[];
}

export function SectionSyncButton({ sectionId, label, settingIds }: SectionSyncButtonProps) {
  const scope = useSyncScope();
  const [open, setOpen] = useState(false);
  if (!scope.source || scope.others.length === 0) return null;
  return (
    <span data-sync-section={sectionId}>
      <SyncIconButton
        srText={`Sync ${label} to other servers`}
        tooltip={scope.unsaved ? UNSAVED_SYNC_TEXT : "Sync settings to other servers"}
        disabled={scope.unsaved}
        onOpen={() => setOpen(true)}
      />
      {open && <SectionSyncDialog label={label} settingIds={settingIds} source={scope.source} others={scope.others} onClose={() => setOpen(false)} />}
    </span>
  );
}
