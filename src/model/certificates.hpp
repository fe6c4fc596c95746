#pragma once
// Whether the host trusts the root certificate the game's online services use, and what an
// installation of it did.
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct CertificateStatus {
    bool certificate_present = false;
    bool tls_success = false;
    bool host_reachable = false;
    std::optional<std::string> message;
    std::string timestamp;  // RFC 3339, UTC, written +00:00
    bool operator==(const CertificateStatus&) const = default;
};

struct CertificateInstallResult {
    bool installed_to_machine_store = false;
    bool installed_to_user_store = false;
    std::optional<std::string> message;  // the notes joined with " | "
    bool operator==(const CertificateInstallResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::CertificateStatus, "CertificateStatus", VAM_FIELD(certificate_present),
           VAM_FIELD(tls_success), VAM_FIELD(host_reachable), VAM_FIELD(message), VAM_FIELD(timestamp));
VAM_RECORD(vam::CertificateInstallResult, "CertificateInstallResult", VAM_FIELD(installed_to_machine_store),
           VAM_FIELD(installed_to_user_store), VAM_FIELD(message));

// The records of this file; their codecs are compiled once, in certificates.cpp.
#define VAM_CERTIFICATE_RECORDS(X) X(vam::CertificateStatus) X(vam::CertificateInstallResult)
VAM_CERTIFICATE_RECORDS(VAM_RECORD_EXTERN)
