import type { BulkProgress, BulkShutdownResult, BulkStartResult } from "../shell/contract";

export type { BulkProgress, BulkShutdownResult, BulkStartResult };

