#include "services/http_client.hpp"
#include "services/http_redirect.hpp"

#include <curl/curl.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/random.hpp"
#include "runtime/app_state.hpp"
#include "runtime/runtime.hpp"

namespace vam {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim_view(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Where a body goes: kept in memory, or written to a file. Decoded bytes are counted either way.
struct BodySink {
    std::string* body;
    std::uint64_t cap;
    std::FILE* file = nullptr;
    std::uint64_t received = 0;
    bool over = false;
    int write_errno = 0;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t len = size * n;
    if (sink->received + len > sink->cap) {
        sink->over = true;
        return 0;  // ends the transfer
    }
    sink->received += len;
    if (!sink->file) {
        sink->body->append(data, len);
        return len;
    }
    errno = 0;
    if (std::fwrite(data, 1, len, sink->file) != len) {
        sink->write_errno = errno ? errno : EIO;
        return 0;
    }
    return len;
}

// The file of a streamed body: closed when the exchange ends, and removed unless it succeeded.
struct BodyFile {
    const std::filesystem::path* path = nullptr;
    std::FILE* file = nullptr;
    bool keep = false;
    ~BodyFile() {
        if (file) std::fclose(file);
        if (path && !keep) {
            std::error_code ec;
            std::filesystem::remove(*path, ec);
        }
    }
    // Flushes and closes; false (with errno set) when the last bytes could not be written.
    bool close() {
        std::FILE* f = std::exchange(file, nullptr);
        return !f || std::fclose(f) == 0;
    }
};

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

constexpr long kMaxRedirects = 10;
constexpr long kMaxIdleConnections = 64;

HttpErrorKind error_kind_of(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::Connect;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrorKind::Resolve;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpErrorKind::Tls;
        default:
            return HttpErrorKind::Other;
    }
}

bool only_blanks(std::string_view value) {
    return !value.empty() && value.find_first_not_of(" \t") == std::string_view::npos;
}

struct HeaderLines {
    std::vector<std::string> lines;
    bool joined = false;  // a line of blanks went with a neighbour
};

// The lines handed to libcurl. It reads a header whose value is only blanks as "leave this header
// out" and sends nothing, but passes a line with anything after its colon through untouched: such a
// header is joined to the line before it (or, when first, to the one after), so that its value goes
// out exactly as given. An empty value keeps libcurl's meaning of removing that header.
HeaderLines header_lines(const HttpHeaders& headers) {
    HeaderLines out;
    std::string waiting;  // blank headers before the first other one
    for (const auto& [k, v] : headers) {
        std::string line = k + ": " + v;
        if (only_blanks(v)) {
            out.joined = true;
            if (!out.lines.empty())
                out.lines.back() += "\r\n" + line;
            else
                waiting += line + "\r\n";
            continue;
        }
        out.lines.push_back(waiting + line);
        waiting.clear();
    }
    // Nothing to join them to: each goes as the empty header libcurl can send ("Name;").
    if (!waiting.empty())
        for (const auto& [k, v] : headers) out.lines.push_back(k + ";");
    return out;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* headers = static_cast<HttpHeaders*>(user);
    const std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();  // a new response (after a redirect or 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers->emplace_back(std::string(trim_view(line.substr(0, colon))),
                              std::string(trim_view(line.substr(colon + 1))));
    }
    return size * n;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

// Connections, DNS answers and TLS sessions shared by every copy of the client.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        static std::once_flag once;
        static CURLcode global = CURLE_OK;
        std::call_once(once, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (global != CURLE_OK)
            fatal(std::string("Failed to initialize the HTTP client: ") + curl_easy_strerror(global));
        share = curl_share_init();
        if (!share) fatal("Failed to initialize the HTTP client: out of memory");
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Shared() { curl_share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

namespace {

// A thread's easy handle, reset between its requests. A handle keeps its buffers and the one-transfer
// driver libcurl makes for it (with a socket pair), which a new handle would make again for every
// request. A request made while the thread's handle is in use gets a handle of its own.
struct ThreadEasy {
    CURL* curl = nullptr;
    bool in_use = false;
    ~ThreadEasy() {
        if (curl) curl_easy_cleanup(curl);
    }
};
thread_local ThreadEasy thread_easy;

class EasyLease {
  public:
    EasyLease() {
        if (!thread_easy.in_use) {
            if (!thread_easy.curl) thread_easy.curl = curl_easy_init();
            if (thread_easy.curl) {
                thread_easy.in_use = true;
                curl_ = thread_easy.curl;
                return;
            }
        }
        curl_ = curl_easy_init();
        own_ = true;
    }
    ~EasyLease() {
        if (!curl_) return;
        if (own_) {
            curl_easy_cleanup(curl_);
            return;
        }
        // Let go of the client's share, so that no handle holds it once the client is gone.
        curl_easy_setopt(curl_, CURLOPT_SHARE, nullptr);
        curl_easy_reset(curl_);
        thread_easy.in_use = false;
    }
    EasyLease(const EasyLease&) = delete;
    EasyLease& operator=(const EasyLease&) = delete;
    CURL* get() const { return curl_; }

  private:
    CURL* curl_ = nullptr;
    bool own_ = false;
};

}  // namespace

bool https_download_address_allowed(std::string_view url) {
    if (starts_with_nocase(url, "https://")) return url.size() > 8;
    for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        if (!starts_with_nocase(url, host)) continue;
        const auto rest = url.substr(host.size());
        if (rest.empty() || rest[0] == ':' || rest[0] == '/') return true;
    }
    return false;
}

DownloadFile::DownloadFile(std::string_view suffix) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "vam-download-";
    auto& gen = platform::thread_random();
    for (int i = 0; i < 16; ++i) name += kHex[gen() & 15];
    name += suffix;
    std::error_code ec;
    path_ = std::filesystem::temp_directory_path(ec) / name;
}

DownloadFile::~DownloadFile() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

HttpClient::HttpClient() : shared_(std::make_shared<Shared>()) {}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    return send(request, nullptr);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, HttpErrorKind* kind) const {
    if (!request.https_only) return send_once(request, true, nullptr, kind);
    auto answer = send_judged(request, kind);
    if (!answer.ok() && request.body_file) {
        // A redirect's own body may be in the file when a later hop is refused.
        std::error_code ec;
        std::filesystem::remove(*request.body_file, ec);
    }
    return answer;
}

void change_method_for_redirect(HttpRequest& request, long status) {
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        request.body.reset();
    }
}

Result<HttpResponse> HttpClient::send_judged(const HttpRequest& request, HttpErrorKind* kind) const {
    // Redirects are followed here, each judged by the same rule as the first address.
    HttpRequest hop = request;
    for (long redirects = 0;; ++redirects) {
        if (!https_download_address_allowed(hop.url)) {
            if (kind) *kind = HttpErrorKind::Other;
            return err("only HTTPS download addresses are allowed: " + hop.url);
        }
        std::string next;
        VAM_TRY(HttpResponse response, send_once(hop, false, &next, kind));
        if (response.status < 300 || response.status >= 400 || next.empty()) return response;
        if (redirects >= kMaxRedirects)
            return err("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
        change_method_for_redirect(hop, response.status);
        hop.url = std::move(next);
    }
}

namespace {

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void set_transfer_options(CURL* curl, CURLSH* share, const HttpRequest& request, bool follow,
                          char* error_text) {
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
    // The shared cache keeps this many idle connections; libcurl's default of five would close most
    // of a burst's connections after each request.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Addresses come from settings and outside answers: never let one read local files.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
}

// The file a download streams into, when the request names one.
Status open_body_file(const HttpRequest& request, BodyFile& body_file, BodySink& sink) {
    if (!request.body_file) return {};
    body_file.path = &*request.body_file;
    errno = 0;
    body_file.file = std::fopen(request.body_file->c_str(), "wb");
    if (!body_file.file)
        return err("Failed to create download file '" + request.body_file->string() +
                   "': " + platform::os_error_text(errno ? errno : EIO));
    sink.file = body_file.file;
    return {};
}

void set_receive_options(CURL* curl, const HttpRequest& request, BodySink& sink, HttpHeaders& headers) {
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    if (request.connect_timeout)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_timeout->count()));
    if (request.timeout)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));

    if (request.ca_file || request.ca_dir) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file ? request.ca_file->c_str() : nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, request.ca_dir ? request.ca_dir->c_str() : nullptr);
    }
}

void set_method_and_body(CURL* curl, const HttpRequest& request) {
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }
}

// The list must outlive the transfer.
HeaderList set_headers(CURL* curl, const HttpHeaders& headers) {
    curl_slist* header_list = nullptr;
    bool has_expect = false;
    const auto lines = header_lines(headers);
    for (const auto& line : lines.lines) header_list = curl_slist_append(header_list, line.c_str());
    for (const auto& [k, v] : headers) has_expect = has_expect || iequals(k, "Expect");
    // HTTP/2 cannot carry a value of blanks; HTTP/1.1 sends it as it is.
    if (lines.joined) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Bodies go at once; peers that do not answer "100 Continue" would otherwise stall a second.
    if (!has_expect) header_list = curl_slist_append(header_list, "Expect:");
    HeaderList list_guard(header_list, &curl_slist_free_all);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
    return list_guard;
}

// A body over the cap, or a download file that could not be written to its end, fails the request.
Status check_received_body(const HttpRequest& request, BodySink& sink, BodyFile& body_file) {
    if (sink.over)
        return err("Response body is larger than the limit of " + std::to_string(request.max_body_bytes) +
                   " bytes");
    errno = 0;
    if (sink.write_errno == 0 && !body_file.close()) sink.write_errno = errno ? errno : EIO;
    if (sink.write_errno != 0)
        return err("Failed to write download file '" + request.body_file->string() +
                   "': " + platform::os_error_text(sink.write_errno));
    return {};
}

std::string transfer_error_text(CURL* curl, CURLcode rc, const char* error_text) {
    std::string text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc));
    // The library's own words ("Couldn't connect to server") do not tell a refused connection
    // from an unreachable one; the system's reason does.
    const bool socket_failure =
        rc == CURLE_COULDNT_CONNECT || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR;
    long os_errno = 0;
    if (socket_failure && curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK &&
        os_errno != 0) {
        const std::string reason = platform::os_error_text(static_cast<int>(os_errno));
        if (text.find(std::system_category().message(static_cast<int>(os_errno))) == std::string::npos)
            text += " (" + reason + ")";
    }
    return text;
}

}  // namespace

Result<HttpResponse> HttpClient::send_once(const HttpRequest& request, bool follow, std::string* redirect,
                                           HttpErrorKind* kind) const {
    if (kind) *kind = HttpErrorKind::Other;
    EasyLease lease;
    CURL* curl = lease.get();
    if (!curl) return err("Failed to create HTTP request: out of memory");

    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {0};
    set_transfer_options(curl, shared_->share, request, follow, error_text);
    BodySink sink{&response.body, request.max_body_bytes};
    BodyFile body_file;
    VAM_TRY_VOID(open_body_file(request, body_file, sink));
    set_receive_options(curl, request, sink, response.headers);
    set_method_and_body(curl, request);
    const HeaderList headers = set_headers(curl, request.headers);

    const CURLcode rc = curl_easy_perform(curl);
    VAM_TRY_VOID(check_received_body(request, sink, body_file));
    if (rc != CURLE_OK) {
        if (kind) *kind = error_kind_of(rc);
        return err(transfer_error_text(curl, rc, error_text));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (redirect) {
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            *redirect = location;
    }
    body_file.keep = true;
    return response;
}

Result<HttpResponse> HttpClient::get(std::string url, HttpHeaders headers) const {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return send(r);
}

Result<HttpResponse> HttpClient::post(std::string url, std::string body, HttpHeaders headers) const {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return send(r);
}

awaitable<Result<HttpResponse>> HttpClient::send_async(HttpRequest request) const {
    HttpClient self = *this;
    co_return co_await blocking_on(Runtime::get().exchange_pool(),
                                   [self, request = std::move(request)] { return self.send(request); });
}

}  // namespace vam
