// The pending edits of the configuration page's services as the review dialog lists them, and the
// outcome of the one save of them all.

export interface PendingChange {
  id: string;
  action: "added" | "removed" | "updated";
  label: string;
  description?: string;
  before?: string;
  after?: string;
  context?: string;
  badges?: string[];
}

export interface PendingChangeGroup {
  id: string;
  title: string;
  changes: PendingChange[];
}

export const FALLBACK_GROUP: PendingChangeGroup = {
  id: "fallback",
  title: "Pending Changes",
  changes: [
    {
      id: "fallback-pending-change",
      action: "updated",
      label: "Unsaved changes detected",
      description: "Details are not currently available. Save or reload to sync.",
    },
  ],
};

// The non-empty groups in the order given; one fallback group when a service reports unsaved
// edits it cannot list.
export function pendingGroups(groups: readonly PendingChangeGroup[], anyUnsaved: boolean): PendingChangeGroup[] {
  const filled = groups.filter((g) => g.changes.length > 0);
  if (filled.length === 0 && anyUnsaved) return [FALLBACK_GROUP];
  return filled;
}

export function pendingCountText(count: number): string {
  return count > 0 ? ` (${count} pending change${count === 1 ? "" : "s"})` : "";
}

export interface SaveOutcome {
  saved: string[];
  failed: string[];
  runCmdError: string | null;
}

export interface Notice {
  kind: "success" | "error" | "warning" | "info";
  title: string;
  description?: string;
}

// What the operator is told after a save of every service with edits.
export function saveNotice(o: SaveOutcome): Notice {
  const runCmd = o.runCmdError === null ? "" : ` (run.cmd update failed: ${o.runCmdError})`;
  if (o.failed.length === 0) {
    if (o.saved.length > 1) return { kind: "success", title: "Configuration saved successfully", description: `Saved: ${o.saved.join(", ")}${runCmd}` };
    return {
      kind: "success",
      title: "Configuration saved successfully",
      description: o.runCmdError === null ? undefined : `Run.cmd update failed: ${o.runCmdError}`,
    };
  }
  if (o.saved.length === 0) return { kind: "error", title: "Failed to save configuration", description: "All save operations failed. Check console for details." };
  return { kind: "warning", title: "Partial save completed", description: `Saved: ${o.saved.join(", ")}. Failed: ${o.failed.join(", ")}` };
}
