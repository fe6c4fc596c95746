// The replies of the root certificate check and installation, as the back end writes them.
export interface CertificateStatus {
  certificate_present: boolean;
  tls_success: boolean;
  host_reachable: boolean;
  message: string | null;
  // RFC 3339 in UTC, written "+00:00".
  timestamp: string;
}

export interface CertificateInstallResult {
  installed_to_machine_store: boolean;
  installed_to_user_store: boolean;
  // The notes of the stores, joined with " | "; null when there were none.
  message: string | null;
}
