import type { CertificateInstallResult, CertificateStatus } from "../shell/contract";

export type { CertificateInstallResult, CertificateStatus };

