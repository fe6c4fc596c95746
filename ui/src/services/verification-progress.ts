import type { VerificationProgress } from "../shell/records";

export type { VerificationProgress };

