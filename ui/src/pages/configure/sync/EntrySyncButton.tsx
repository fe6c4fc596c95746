import { RefreshCcw } from "lucide-react";
import { useState } from "react";
import { ENTRY_MEMBERS, entryComplete, type MemberId, type SyncEntry } from "./entry-members";
import { EntrySyncDialog } from "./EntrySyncDialog";
import { UNSAVED_SYNC_TEXT, useSyncScope } from "./sync-scope";
import "./sync.css";

export interface EntrySyncButtonProps {
  member: MemberId;
  entry: SyncEntry;
  // The editor turns sync off (for example while its table is read-only).
  disabled?: boolean;
}

// The sync button of one override row; the entry is taken as it is when clicked.
export function EntrySyncButton({ member: id, entry, disabled }: EntrySyncButtonProps) {
  const member = ENTRY_MEMBERS[id];
  const scope = useSyncScope();
  const [open, setOpen] = useState<SyncEntry | null>(null);
  if (!scope.source || scope.others.length === 0) return null;
  const complete = entryComplete(member, entry);
  const tooltip = scope.unsaved ? UNSAVED_SYNC_TEXT : disabled ? "Sync is disabled" : !complete ? member.incompleteText : member.tooltip;
  const off = scope.unsaved || disabled || !complete;
  return (
    <>
      <span title={tooltip} className="sync-button-wrap">
        <button
          type="button"
          className="button button-ghost icon-button sync-button"
          aria-label={member.ariaLabel}
          disabled={off}
          onClick={(e) => {
            e.stopPropagation();
            if (!off) setOpen(entry);
          }}
        >
          <RefreshCcw size={14} aria-hidden="true" />
        </button>
      </span>
      {open && <EntrySyncDialog member={member} entry={open} source={scope.source} others={scope.others} onClose={() => setOpen(null)} />}
    </>
  );
}
