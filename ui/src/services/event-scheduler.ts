// The scheduled in-game events and their history as the back end sends them; times are Unix
// seconds.
export interface ScheduledEvent {
  id: number;
  name: string;
  mod_ids: string[];
  profile_uuids: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start: boolean;
  restart_after_start: boolean;
  shutdown_reason_on_start: string | null;
  graceful_shutdown_on_end: boolean;
  restart_after_end: boolean;
  shutdown_reason_on_end: string | null;
  is_preset: boolean;
  is_active: boolean;
  is_started: boolean;
  is_ended: boolean;
  created_at: number;
  updated_at: number;
  last_start_action_at: number | null;
  last_end_action_at: number | null;
}

export interface EventSchedulerHistoryEntry {
  id: number;
  event_id: number;
  event_name: string;
  profile_uuid: string;
  action: "mods_added" | "mods_removed" | "failed" | "shutdown_started";
  mod_ids: string[] | null;
  error_message: string | null;
  timestamp: number;
}
