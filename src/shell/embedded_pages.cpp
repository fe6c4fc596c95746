#include "shell/embedded_pages.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>

#include "logging/log.hpp"
#include "platform/utf8.hpp"
#include "shell/app_context.hpp"
#include "utils/siphash.hpp"
#include "utils/url_text.hpp"

namespace vam::shell {

namespace {

constexpr const char* kEmbeddedPagesLog = "shell::embedded_pages";

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view extension_of(std::string_view path) {
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

const PageTable& built_in_table() {
    static const PageTable table(
        std::span<const EmbeddedFile>(generated::kPageFiles, generated::kPageFileCount));
    return table;
}

}  // namespace

struct PageTable::Cache {
    std::mutex mutex;
    std::vector<std::optional<std::string>> decompressed;
    std::vector<std::optional<std::string>> gzipped;
    std::vector<std::string> etags;
};

PageTable::PageTable(std::span<const EmbeddedFile> files) : files_(files), cache_(std::make_unique<Cache>()) {
    cache_->decompressed.resize(files.size());
    cache_->gzipped.resize(files.size());
    cache_->etags.resize(files.size());
}

PageTable::~PageTable() = default;

Result<std::string> PageTable::decompressed(const EmbeddedFile& file) const {
    const auto index = static_cast<std::size_t>(&file - files_.data());
    std::lock_guard lock(cache_->mutex);
    auto& slot = cache_->decompressed[index];
    if (!slot) {
        VAM_TRY(std::string text, brotli_decompress(file.compressed, file.original_size));
        slot = std::move(text);
    }
    return *slot;
}

Result<std::string> PageTable::gzipped(const EmbeddedFile& file) const {
    const auto index = static_cast<std::size_t>(&file - files_.data());
    {
        std::lock_guard lock(cache_->mutex);
        if (auto& slot = cache_->gzipped[index]) return *slot;
    }
    VAM_TRY(std::string text, decompressed(file));
    VAM_TRY(std::string packed, gzip_compress(text));
    std::lock_guard lock(cache_->mutex);
    auto& slot = cache_->gzipped[index];
    if (!slot) slot = std::move(packed);
    return *slot;
}

const std::string& PageTable::etag(const EmbeddedFile& file) const {
    const auto index = static_cast<std::size_t>(&file - files_.data());
    std::lock_guard lock(cache_->mutex);
    auto& tag = cache_->etags[index];
    if (tag.empty()) {
        char text[40];
        std::snprintf(text, sizeof text, "\"%016llx-%zx\"",
                      static_cast<unsigned long long>(siphash24(file.compressed)), file.original_size);
        tag = text;
    }
    return tag;
}

const EmbeddedFile* PageTable::find(std::string_view key) const {
    auto it = std::lower_bound(files_.begin(), files_.end(), key,
                               [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
    if (it == files_.end() || it->path != key) return nullptr;
    return &*it;
}

const PageTable& embedded_pages() {
    return built_in_table();
}

std::string resolve_page_key(const PageTable& table, std::string_view target) {
    std::string_view path = target.substr(0, std::min(target.find('?'), target.find('#')));
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = platform::decode_utf8_lossy(utils::percent_decode(path));
    std::string name =
        decoded.empty() ? "index.html" : (decoded.front() == '/' ? decoded.substr(1) : decoded);

    std::string key = "/" + name;
    if (table.find(key)) return key;
    VAM_LOG_DEBUG(kEmbeddedPagesLog, "Asset `{}` not found; fallback to {}.html", name, name);
    key = "/" + name + ".html";
    if (table.find(key)) return key;
    VAM_LOG_DEBUG(kEmbeddedPagesLog, "Asset `{}` not found; fallback to {}/index.html", name, name);
    key = "/" + name + "/index.html";
    if (table.find(key)) return key;
    VAM_LOG_DEBUG(kEmbeddedPagesLog, "Asset `{}` not found; fallback to index.html", name);
    return table.find("/index.html") ? "/index.html" : std::string{};
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
    }};
    auto ext = extension_of(path);
    for (auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

std::string_view content_security_policy() {
    return application_context().content_security_policy;
}

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t expected_size) {
    // One byte of room beyond the recorded size shows a stream longer than recorded.
    std::string out(expected_size + 1, '\0');
    std::size_t out_size = out.size();
    auto rc = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()),
                                      &out_size, reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected_size)
        return err("Failed to decompress embedded page: damaged data");
    out.resize(out_size);
    return out;
}

Result<std::string> gzip_compress(std::string_view text) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return err("Failed to compress page: zlib could not start");
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return err("Failed to compress page: zlib error " + std::to_string(rc));
    out.resize(written);
    return out;
}

Result<PageResponse> serve_page(const PageTable& table, std::string_view target, PageEncoding encoding) {
    std::string key = resolve_page_key(table, target);
    if (key.empty()) return err("Failed to serve page: the build holds no index.html");
    const EmbeddedFile* file = table.find(key);
    PageResponse res;
    res.etag = table.etag(*file);
    switch (encoding) {
        case PageEncoding::Brotli:
            res.body = std::string(file->compressed);
            res.content_encoding = "br";
            res.etag.insert(res.etag.size() - 1, "-br");
            break;
        case PageEncoding::Gzip: {
            VAM_TRY(res.body, table.gzipped(*file));
            res.content_encoding = "gzip";
            res.etag.insert(res.etag.size() - 1, "-gzip");
            break;
        }
        case PageEncoding::Identity: {
            VAM_TRY(res.body, table.decompressed(*file));
            break;
        }
    }
    res.path = key;
    res.content_type = std::string(content_type_for(key));
    if (auto csp = content_security_policy(); !csp.empty())
        res.headers.emplace_back("Content-Security-Policy", csp);
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Documents must be re-read after an update; the hashed script and style names never change.
    res.headers.emplace_back("Cache-Control",
                             ends_with(key, ".html") ? "no-cache" : "max-age=31536000, immutable");
    return res;
}

Result<PageResponse> serve_page(std::string_view target, PageEncoding encoding) {
    return serve_page(built_in_table(), target, encoding);
}

PageResponse serve_embedded_page(std::string_view target, PageEncoding encoding) {
    auto page = serve_page(target, encoding);
    if (page.ok()) return std::move(page).value();
    VAM_LOG_ERROR(kEmbeddedPagesLog, "{}", page.error());
    PageResponse res;
    res.status = 500;
    res.content_type = "text/plain; charset=utf-8";
    res.body = page.error();
    return res;
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls fn with each trimmed, non-empty element of a comma-separated header value until it says stop.
template <class F>
bool any_element(std::string_view list, F fn) {
    while (!list.empty()) {
        auto comma = list.find(',');
        auto item = trim(list.substr(0, comma));
        if (!item.empty() && fn(item)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// A q parameter of zero ("q=0", "q=0.0", "q=0.000") means "not acceptable".
bool refused_by_quality(std::string_view params) {
    while (!params.empty()) {
        auto semi = params.find(';');
        auto param = trim(params.substr(0, semi));
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
            auto q = trim(param.substr(2));
            return !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
        }
        if (semi == std::string_view::npos) break;
        params.remove_prefix(semi + 1);
    }
    return false;
}

bool accepts_coding(std::string_view accept_encoding, std::string_view name) {
    return any_element(accept_encoding, [name](std::string_view item) {
        auto semi = item.find(';');
        auto coding = trim(item.substr(0, semi));
        if (!iequals(coding, name)) return false;
        return semi == std::string_view::npos || !refused_by_quality(item.substr(semi + 1));
    });
}

}  // namespace

bool accepts_brotli(std::string_view accept_encoding) {
    return accepts_coding(accept_encoding, "br");
}

PageEncoding page_encoding_for(std::string_view accept_encoding) {
    if (accepts_coding(accept_encoding, "br")) return PageEncoding::Brotli;
    if (accepts_coding(accept_encoding, "gzip")) return PageEncoding::Gzip;
    return PageEncoding::Identity;
}

bool etag_matches(std::string_view if_none_match, std::string_view etag) {
    auto value = [](std::string_view tag) { return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag; };
    return any_element(if_none_match,
                       [&](std::string_view item) { return item == "*" || value(item) == value(etag); });
}

std::span<const std::string_view> permitted_plugin_operations() {
    return {generated::kPermittedOperations, generated::kPermittedOperationCount};
}

bool plugin_operation_permitted(std::string_view window_label, std::string_view operation) {
    std::span<const std::string_view> windows(generated::kPermittedWindows, generated::kPermittedWindowCount);
    if (std::find(windows.begin(), windows.end(), window_label) == windows.end()) return false;
    auto ops = permitted_plugin_operations();
    return std::binary_search(ops.begin(), ops.end(), operation);
}

}  // namespace vam::shell
