#include "platform/certificate_store.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "platform/random.hpp"

namespace vam::platform {

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

std::string hex_of(const unsigned char* digest, unsigned int length) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

std::string cert_sha256_hex(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
    return hex_of(digest, length);
}

std::string subject_text(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

void read_pem_file(const std::filesystem::path& file, std::vector<TrustedCertificate>& out) {
    BioPtr bio(BIO_new_file(file.c_str(), "r"), &BIO_free);
    if (!bio) return;
    while (X509* raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509Ptr cert(raw, &X509_free);
        out.push_back({cert_sha256_hex(cert.get()), subject_text(cert.get())});
    }
    // The end of the file (or text that is no certificate) leaves an error in this thread's queue,
    // where a later TLS call of the thread would find it.
    ERR_clear_error();
}

bool iequal_hex(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool matches(const TrustedCertificate& cert, const RootCertificateMatch& match) {
    for (const auto& sha : match.sha256)
        if (iequal_hex(cert.sha256, sha)) return true;
    for (const auto& pattern : match.subject_patterns)
        if (wildcard_matches(cert.subject, pattern)) return true;
    return false;
}

// The DER certificate of `der_file` as PEM text; refused when it is no certificate.
Result<std::string> der_file_as_pem(const std::filesystem::path& der_file) {
    std::ifstream in(der_file, std::ios::binary);
    if (!in) return err("Failed to read certificate file: " + os_error_text(errno ? errno : ENOENT));
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
    if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        ERR_clear_error();
        return err("the file is not a DER-encoded certificate");
    }
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1)
        return err("Failed to encode the certificate as PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

class PosixTrustStore final : public CertificateStore {
  public:
    explicit PosixTrustStore(PosixTrustStoreConfig config) : config_(std::move(config)) {}

    Result<bool> has_trusted_root(const RootCertificateMatch& match) override {
        for (const auto& cert : read_trusted_certificates(config_.paths))
            if (matches(cert, match)) return true;
        return false;
    }

    Status import_for_machine(const std::filesystem::path& der_file, std::string_view name) override {
        VAM_TRY(std::string pem, der_file_as_pem(der_file));
        const std::filesystem::path target = config_.anchors_dir / std::filesystem::path(std::string(name));
        // A name of its own per run, which the bundle tool passes over (it takes "*.crt" only), so
        // two imports at once never write into one file.
        std::ostringstream part_name;
        part_name << target.string() << "." << std::hex << thread_random()() << ".part";
        const std::filesystem::path part = part_name.str();
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            if (!out)
                return err("Failed to write " + target.string() + ": " +
                           os_error_text(errno ? errno : EACCES));
            out << pem;
            out.close();
            if (!out)
                return err("Failed to write " + target.string() + ": " + os_error_text(errno ? errno : EIO));
        }
        std::error_code ec;
        std::filesystem::rename(part, target, ec);
        if (ec) {
            std::filesystem::remove(part, ec);
            return err("Failed to write " + target.string() + ": " + os_error_text(ec));
        }
        ChildCommand update(config_.update_program);
        update.timeout = std::chrono::seconds(60);
        VAM_TRY(ChildOutput run, run_child(update));
        if (run.timed_out) return err(config_.update_program + " did not finish within 60 s");
        if (run.success()) return {};
        std::string detail = trimmed(run.stderr_text);
        if (detail.empty()) detail = trimmed(run.stdout_text);
        if (detail.empty())
            detail = "exit code " + (run.exit_code ? std::to_string(*run.exit_code) : std::string("none"));
        return err(config_.update_program + " failed: " + detail);
    }

    Status import_for_user(const std::filesystem::path&, std::string_view) override {
        return err("no per-user root store on this system");
    }

  private:
    PosixTrustStoreConfig config_;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return hex_of(digest, length);
}

bool wildcard_matches(std::string_view text, std::string_view pattern) {
    // Iterative match with one backtrack point for the last '*'.
    std::size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

TrustStorePaths default_trust_store_paths() {
    TrustStorePaths paths;
    const char* file = std::getenv(X509_get_default_cert_file_env());
    const char* dir = std::getenv(X509_get_default_cert_dir_env());
    paths.file = file && *file ? file : X509_get_default_cert_file();
    paths.dir = dir && *dir ? dir : X509_get_default_cert_dir();
    return paths;
}

std::vector<TrustedCertificate> read_trusted_certificates(const TrustStorePaths& paths) {
    std::vector<TrustedCertificate> out;
    std::error_code ec;
    if (!paths.file.empty() && std::filesystem::is_regular_file(paths.file, ec))
        read_pem_file(paths.file, out);
    if (paths.dir.empty() || !std::filesystem::is_directory(paths.dir, ec)) return out;
    for (std::filesystem::directory_iterator it(paths.dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) read_pem_file(it->path(), out);
    }
    return out;
}

std::unique_ptr<CertificateStore> make_posix_trust_store(PosixTrustStoreConfig config) {
    return std::make_unique<PosixTrustStore>(std::move(config));
}

}  // namespace vam::platform
