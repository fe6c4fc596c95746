import type { VerificationProgressEvent } from "../shell/contract";

// The step shown: the event's, its progress a number (0 for one that is not).
export type VerificationProgress = Omit<VerificationProgressEvent, "progress"> & { progress: number };

