// The payloads of the bulk start and shutdown events.
export interface BulkProgress {
  total: number;
  completed: number;
  currentProfileUuid: string | null;
  currentProfileName: string | null;
  currentStatus: "starting" | "skipped" | "completed" | "failed";
}

export interface BulkStartResult {
  started: number;
  skipped: number;
  failed: number;
  errors: string[];
}

export interface BulkShutdownResult {
  stopped: number;
  skipped: number;
  failed: number;
  errors: string[];
}
