import type { ScheduledEvent, EventSchedulerHistoryEntry } from "../shell/contract";

export type { ScheduledEvent, EventSchedulerHistoryEntry };

