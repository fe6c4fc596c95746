// A step of a server file verification, as its progress event carries it.
export interface VerificationProgress {
  profileUuid: string;
  step: string;
  progress: number;
  message: string;
}
