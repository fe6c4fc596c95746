#pragma once
// The host's trusted root certificates: whether a given root is trusted, and adding one. Each
// system keeps them its own way (certificate stores reached through PowerShell on Windows, the
// OpenSSL verify file and folder on POSIX), so the callers only see this interface.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

// A root certificate to look for: one whose SHA-256 fingerprint (of its DER form, 64 hex digits,
// any letter case) is listed, or whose subject matches one of the patterns ('*' any run, '?' one
// character, letter case ignored).
struct RootCertificateMatch {
    std::vector<std::string> sha256;
    std::vector<std::string> subject_patterns;
};

// The SHA-256 of `bytes` as 64 upper-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Whether `text` matches the wildcard `pattern`, ignoring ASCII letter case.
bool wildcard_matches(std::string_view text, std::string_view pattern);

// OpenSSL's default verify file and folder: the SSL_CERT_FILE and SSL_CERT_DIR variables when set,
// else the paths the library was built with. What the TLS probe and the POSIX store read.
struct TrustStorePaths {
    std::filesystem::path file;
    std::filesystem::path dir;
};
TrustStorePaths default_trust_store_paths();

class CertificateStore {
  public:
    virtual ~CertificateStore() = default;
    // Whether a matching root is trusted for every account or for this one. Blocks.
    virtual Result<bool> has_trusted_root(const RootCertificateMatch& match) = 0;
    // Adds the DER certificate in `der_file` to the roots every account trusts, under `name` where
    // the system keeps names. Blocks; the error says why it was refused.
    virtual Status import_for_machine(const std::filesystem::path& der_file, std::string_view name) = 0;
    // The same for the current account only.
    virtual Status import_for_user(const std::filesystem::path& der_file, std::string_view name) = 0;
};

// POSIX: the roots OpenSSL trusts by default. The machine import writes the certificate as PEM
// into `anchors_dir` and runs `update_program` (no shell; at most 60 s) to rebuild the bundle;
// there is no per-user root store.
struct PosixTrustStoreConfig {
    TrustStorePaths paths;
    std::filesystem::path anchors_dir = "/usr/local/share/ca-certificates";
    std::string update_program = "update-ca-certificates";
};
std::unique_ptr<CertificateStore> make_posix_trust_store(PosixTrustStoreConfig config);

// Every certificate readable from a PEM bundle file and from the files of a folder, as the SHA-256
// of its DER form (upper-case hex) with its subject (RFC 2253 form). Missing or unreadable files
// and files that hold no certificate are passed over.
struct TrustedCertificate {
    std::string sha256;
    std::string subject;
};
std::vector<TrustedCertificate> read_trusted_certificates(const TrustStorePaths& paths);

}  // namespace vam::platform
