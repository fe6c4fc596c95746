/*
 * Makes certificates with OpenSSL and serves HTTPS with them from one background thread. TestPki
 * creates the authority and the server certificate; LoopbackHttps presents the latter, while the
 * free functions and CertificateFile turn a certificate into its PEM, DER, digest and file-name
 * forms. A client that verifies has to trust the authority beforehand, because the server is given
 * only its own certificate. The test's thread and the server thread share the answers under a
 * mutex.
 */
#pragma once
// A stand-in for outside HTTPS services on 127.0.0.1: a test certificate authority made in
// memory, a server certificate for 127.0.0.1 that it signed, and a server that answers each path
// with the status and body the test set (others get the default). One request per connection;
// connections are served one after the other.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vam::test {

// The forms of one certificate the tests compare and serve.
inline std::string certificate_pem(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
    // freed on return.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}
inline std::string certificate_der(X509* cert) {
    // Starting from null makes i2d_X509 allocate the buffer itself, which is why it is released
    // with OPENSSL_free after the copy.
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    OPENSSL_free(out);
    return der;
}
// The SHA-256 of the DER form, upper-case hex.
inline std::string certificate_sha256(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert, EVP_sha256(), md, &n);
    std::string out;
    char two[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", md[i]);
        out += two;
    }
    return out;
}
// The file name a hashed certificate folder keeps it under ("1a2b3c4d.0").
inline std::string certificate_hash_name(X509* cert) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
    return name;
}

// A certificate read from a PEM file: a system's copy of a root, or the root a test build made.
class CertificateFile {
  public:
    explicit CertificateFile(const std::string& pem_path) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pem_path.c_str(), "r"), &BIO_free);
        // A file that cannot be opened and one without a readable certificate both leave cert_
        // null and end in the exception below. Of several certificates only the first is read.
        if (bio) cert_.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert_) throw std::runtime_error("no certificate in " + pem_path);
    }
    std::string pem() const { return certificate_pem(cert_.get()); }
    std::string der() const { return certificate_der(cert_.get()); }
    std::string sha256() const { return certificate_sha256(cert_.get()); }
    std::string hash_name() const { return certificate_hash_name(cert_.get()); }

  private:
    std::unique_ptr<X509, decltype(&X509_free)> cert_{nullptr, &X509_free};
};

// A certificate authority with one server certificate for 127.0.0.1, both on P-256 keys.
class TestPki {
  public:
    explicit TestPki(const std::string& ca_name = "Vam Test Root CA") {
        ca_key_.reset(EVP_EC_gen("P-256"));
        leaf_key_.reset(EVP_EC_gen("P-256"));
        if (!ca_key_ || !leaf_key_) throw std::runtime_error("key generation failed");
        // The authority comes first: the server certificate takes its issuer name and key
        // identifier from it. A null issuer makes the authority self-signed.
        ca_.reset(make_cert(ca_name, ca_key_.get(), nullptr, ca_key_.get(), true));
        leaf_.reset(make_cert("127.0.0.1", leaf_key_.get(), ca_.get(), ca_key_.get(), false));
    }

    X509* ca() const { return ca_.get(); }
    X509* leaf() const { return leaf_.get(); }
    EVP_PKEY* leaf_key() const { return leaf_key_.get(); }

    std::string ca_pem() const { return certificate_pem(ca_.get()); }
    std::string ca_der() const { return certificate_der(ca_.get()); }
    // The SHA-256 of the DER form, upper-case hex.
    std::string ca_sha256() const { return certificate_sha256(ca_.get()); }
    // The file name a hashed certificate folder keeps the authority under ("1a2b3c4d.0").
    std::string ca_hash_name() const { return certificate_hash_name(ca_.get()); }

  private:
    // Builds and signs one certificate, which the caller then owns. `key` is the subject's key and
    // `issuer_key` the one that signs; they are the same for the authority.
    static X509* make_cert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                           bool ca) {
        // Shared by every TestPki in the process, so certificates from authorities of the same
        // name still get different serial numbers.
        static std::atomic<long> serial{1};
        X509* cert = X509_new();
        // The field counts from zero, so 2 means X.509 version 3, the version that allows
        // extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // Valid from an hour ago, which leaves room for a small clock difference, until seven days
        // (604800 seconds) from now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Vam Tests"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The extension builder takes key identifiers from these certificates: "hash" from the
        // subject's public key, set above, and "keyid" from the issuer's subject key identifier.
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
                X509_add_ext(cert, ext, -1);
                X509_EXTENSION_free(ext);
            }
        };
        add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
        add(NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
        add(NID_subject_key_identifier, "hash");
        if (!ca) {
            add(NID_authority_key_identifier, "keyid");
            // A client that connects by address looks for it among these IP entries; the common
            // name is generally not enough.
            add(NID_subject_alt_name, "IP:127.0.0.1");
            add(NID_ext_key_usage, "serverAuth");
        }
        // Last, because the signature covers every field and extension set above.
        X509_sign(cert, issuer_key, EVP_sha256());
        return cert;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ca_key_{nullptr, &EVP_PKEY_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> leaf_key_{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> ca_{nullptr, &X509_free};
    std::unique_ptr<X509, decltype(&X509_free)> leaf_{nullptr, &X509_free};
};

// Listens from construction to destruction. The TLS context takes its own references to the
// certificate and key, so the TestPki need not outlive the server.
class LoopbackHttps {
  public:
    struct Answer {
        int status = 200;
        std::string body{};
    };

    LoopbackHttps(const TestPki& pki, int default_status = 404) : default_{default_status, {}} {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, pki.leaf());
        SSL_CTX_use_PrivateKey(ctx_, pki.leaf_key());
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port in addr is still 0, which lets the system choose a free one; getsockname then
        // writes the chosen port back into addr.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("loopback HTTPS listener failed");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttps() {
        // Raised before the shutdown, so that serve() sees it when accept fails and returns
        // instead of trying again.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
        // The thread uses the listener and the context, so both are released only after it has
        // ended.
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }
    LoopbackHttps(const LoopbackHttps&) = delete;
    LoopbackHttps& operator=(const LoopbackHttps&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    void set(const std::string& path, Answer a) {
        std::lock_guard l(m_);
        answers_[path] = std::move(a);
    }
    // Requests answered so far (handshakes that failed are not counted).
    int requests() const { return requests_; }

  private:
    void serve() {
        while (!stop_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                if (stop_) return;
                continue;
            }
            timeval limit{5, 0};  // a client that stalls cannot hold the server
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            handle(fd);
            ::close(fd);
        }
    }
    void handle(int fd) {
        SSL* ssl = SSL_new(ctx_);
        // SSL_free does not close a descriptor set this way; serve() closes it after handle()
        // returns.
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // "GET /a HTTP/1.1" has its spaces at 3 and 6, which gives "/a". A request without two
            // spaces is looked up as "/".
            const auto first = request.find(' ');
            const auto second = request.find(' ', first + 1);
            const std::string path = first == std::string::npos || second == std::string::npos
                                         ? std::string("/")
                                         : request.substr(first + 1, second - first - 1);
            Answer a = default_;
            {
                // Held for the lookup only: the answer is copied, so a client that reads slowly
                // does not keep set() waiting.
                std::lock_guard l(m_);
                if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(a.status) +
                                      " X\r\nContent-Length: " + std::to_string(a.body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + a.body;
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            ++requests_;
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        // The error queue belongs to the thread, which serves every connection; what a failed
        // handshake left there is dropped before the next one.
        ERR_clear_error();
    }

    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    Answer default_;
    std::mutex m_;
    std::map<std::string, Answer> answers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace vam::test
