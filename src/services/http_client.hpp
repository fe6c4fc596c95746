#pragma once
// The shared outbound HTTP(S) client. Requests block, so tasks call send_async, which waits on the
// runtime's exchange pool (or run send on the blocking pool, inside blocking work of their own).
// Copies share one connection, DNS and TLS-session cache.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace vam {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The most a response body may hold after decoding, unless a request says otherwise: answers of
// web services are a few MiB at most.
inline constexpr std::uint64_t kHttpDefaultBodyCap = 8ull * 1024 * 1024;
// Downloads of archives (SteamCMD, plugins).
inline constexpr std::uint64_t kHttpDownloadBodyCap = 64ull * 1024 * 1024;

// An address downloads of code may use: HTTPS, or plain HTTP to this machine (test stand-ins).
bool https_download_address_allowed(std::string_view url);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
    std::optional<std::chrono::milliseconds> connect_timeout;
    // The whole exchange, from connecting to the last byte of the body.
    std::optional<std::chrono::milliseconds> timeout;
    // A longer body (counted after decoding, so a compressed bomb stops here too) fails the request
    // with "Response body is larger than the limit of <n> bytes".
    std::uint64_t max_body_bytes = kHttpDefaultBodyCap;
    // The address and every redirect must pass https_download_address_allowed.
    bool https_only = false;
    // When set, the body is streamed into this file (created or emptied) as it arrives instead of
    // being kept in `body`, so a download costs no memory beyond a buffer; the cap still applies.
    // A request that fails leaves no file behind.
    std::optional<std::filesystem::path> body_file;
    // Trust only the roots of this PEM file and this hashed folder (either may be left out) instead
    // of the library's defaults.
    std::optional<std::filesystem::path> ca_file;
    std::optional<std::filesystem::path> ca_dir;
};

// What kind of failure kept a request from getting any response.
enum class HttpErrorKind { Other, Connect, Resolve, Tls, Timeout };

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response after redirects
    std::string body;

    bool is_success() const { return status >= 200 && status < 300; }
    // The first header of that name, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// A file of the system's temporary folder that one download is streamed into (`body_file`),
// removed when dropped.
class DownloadFile {
  public:
    // A fresh name ending in `suffix` (".zip"); the file itself is made by the request.
    explicit DownloadFile(std::string_view suffix);
    ~DownloadFile();
    DownloadFile(DownloadFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    DownloadFile& operator=(DownloadFile&&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class HttpClient {
  public:
    // Default settings: redirects followed (at most 10), compressed bodies accepted, only http and
    // https, no time limit unless a request sets one. Ends the program when the HTTP library cannot
    // be set up.
    HttpClient();

    // Any HTTP status is a response; the error text is for requests that got no response at all.
    Result<HttpResponse> send(const HttpRequest& request) const;
    // The same, telling the kind of a failure in `kind` (left alone on success).
    Result<HttpResponse> send(const HttpRequest& request, HttpErrorKind* kind) const;
    Result<HttpResponse> get(std::string url, HttpHeaders headers = {}) const;
    Result<HttpResponse> post(std::string url, std::string body, HttpHeaders headers = {}) const;
    [[nodiscard]] awaitable<Result<HttpResponse>> send_async(HttpRequest request) const;

    struct Shared;

  private:
    // One exchange; with `follow` false the next address of a redirect goes to `redirect`.
    Result<HttpResponse> send_once(const HttpRequest& request, bool follow, std::string* redirect,
                                   HttpErrorKind* kind) const;
    // An https_only request: every redirect followed here and judged before it is asked.
    Result<HttpResponse> send_judged(const HttpRequest& request, HttpErrorKind* kind) const;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vam
