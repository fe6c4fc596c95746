import type { CertificateInstallResult, CertificateStatus } from "../certificate-status";

// When the operator chose "Remind me later", in milliseconds since the epoch, as text.
export const DISMISSED_KEY = "awsCertificateNoticeDismissedAt";
export const CHECK_INTERVAL_MS = 43_200_000;
export const RECHECK_LOCK_MS = 30_000;
// The host the back end's trust probe asks, as the operator knows it.
export const PROBE_HOST = "sts.amazonaws.com";
export const UNREACHABLE_TAIL = ". Check your internet connection or firewall, then try again.";

// The root is missing, or the handshake failed although the endpoint answered.
export function needsAction(s: CertificateStatus | null): boolean {
  return s !== null && (!s.certificate_present || (!s.tls_success && s.host_reachable));
}

// Whether a check's result opens the start-up dialog: a forced check always does when action is
// needed; otherwise only without a dismissal of the last 12 hours.
export function shouldOpen(s: CertificateStatus | null, forced: boolean, dismissed: string | null, now: number): boolean {
  if (!needsAction(s)) return false;
  if (forced || dismissed === null) return true;
  const at = Number(dismissed);
  if (dismissed.trim() === "" || !Number.isFinite(at)) return true;
  return now - at > CHECK_INTERVAL_MS;
}

export function checkBadge(checking: boolean, failed: boolean, s: CertificateStatus | null): string {
  if (checking) return "Checking…";
  if (failed) return "Check failed";
  if (s && !needsAction(s)) return "Certificate OK";
  return "Action required";
}

export function noticeBadge(checking: boolean, failed: boolean, s: CertificateStatus | null): string {
  if (checking) return "Checking...";
  if (failed) return "Check failed";
  if (!s) return "Not checked";
  return s.certificate_present && s.tls_success ? "Trusted" : "Attention";
}

export function checkTime(s: CertificateStatus | null): string {
  if (!s) return "Not checked yet";
  const at = new Date(s.timestamp);
  return Number.isNaN(at.getTime()) ? s.timestamp : at.toLocaleString();
}

// The three rows of the status, [label, value, tone]; an unknown status reads "Unknown".
export function statusRows(s: CertificateStatus | null, labels: readonly [string, string, string], present = "Present") {
  const row = (label: string, v: boolean | undefined, yes: string, no: string, badTone: "bad" | "warn") =>
    [label, v === undefined ? "Unknown" : v ? yes : no, v === false ? badTone : "ok"] as const;
  return [
    row(labels[0], s?.certificate_present, present, "Missing", "bad"),
    row(labels[1], s?.tls_success, "Succeeded", "Failed", "bad"),
    row(labels[2], s?.host_reachable, "Reachable", "Offline", "warn"),
  ];
}

// What the start-up dialog says after an installation.
export function installedText(r: CertificateInstallResult): string {
  return r.installed_to_machine_store ? "Amazon Root CA installed for all users." : "Amazon Root CA installed for the current Windows user.";
}

// What the full notice says after an installation.
export function noticeInstalledText(r: CertificateInstallResult): string {
  if (r.message) return r.message;
  if (r.installed_to_machine_store) return "Amazon Root CA installed for all Windows users.";
  if (r.installed_to_user_store) return "Amazon Root CA installed for the current Windows user. Restart as administrator for a system-wide install.";
  return "Certificate installation completed.";
}

export function checkStatusLabel(lockedUntil: number, now: number): string {
  const left = Math.ceil((lockedUntil - now) / 1000);
  return left > 0 ? `Check status (${left}s)` : "Check status";
}
