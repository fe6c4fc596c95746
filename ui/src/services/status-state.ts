import type { ServerStatusEvent, ServerStatusInfo, ServerStatusName } from "./server-status-service";

export interface StatusMaps {
  statuses: Record<string, ServerStatusName>;
  statusInfo: Record<string, ServerStatusInfo>;
}

// A server the back end never reported on reads as "Offline".
export function statusOf(statuses: Record<string, ServerStatusName>, trackingId: string): ServerStatusName {
  return statuses[trackingId] ?? "Offline";
}

export function mapsFromAll(all: Record<string, ServerStatusInfo>): StatusMaps {
  const statuses: Record<string, ServerStatusName> = {};
  for (const [id, info] of Object.entries(all)) statuses[id] = info.status;
  return { statuses, statusInfo: { ...all } };
}

// The event's status applies at once.
export function applyStatusEvent(maps: StatusMaps, event: ServerStatusEvent): StatusMaps {
  return { statuses: { ...maps.statuses, [event.tracking_id]: event.new_status }, statusInfo: maps.statusInfo };
}

// After the event, the full record comes from a re-read of all statuses; when that fails the old
// record is kept with the new status and the current time.
export function applyReread(
  maps: StatusMaps,
  event: ServerStatusEvent,
  reread: Record<string, ServerStatusInfo> | null,
  nowSeconds: number,
): StatusMaps {
  const id = event.tracking_id;
  const fresh = reread?.[id];
  if (fresh) return { statuses: maps.statuses, statusInfo: { ...maps.statusInfo, [id]: fresh } };
  const old = maps.statusInfo[id];
  const info: ServerStatusInfo = {
    ...(old ?? { tracking_id: id, profile_name: event.profile_name, install_path: null, process_start_time: null, pid: null }),
    status: event.new_status,
    last_updated: nowSeconds,
  };
  return { statuses: maps.statuses, statusInfo: { ...maps.statusInfo, [id]: info } };
}

// A server's record after its status event: the re-read's record, else the old one with the new
// status and the current time.
export function recordAfterEvent(
  old: ServerStatusInfo | undefined,
  event: ServerStatusEvent,
  reread: Record<string, ServerStatusInfo> | null,
  nowSeconds: number,
): ServerStatusInfo {
  return applyReread({ statuses: {}, statusInfo: old ? { [event.tracking_id]: old } : {} }, event, reread, nowSeconds)
    .statusInfo[event.tracking_id];
}

// Records that read the same: a re-read that brings nothing new keeps the old object, so that
// the views of that server do not draw again.
export function sameRecord<T extends object>(a: T | undefined, b: T | undefined): boolean {
  return a === b || (a !== undefined && b !== undefined && JSON.stringify(a) === JSON.stringify(b));
}
