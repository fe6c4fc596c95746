#include "shell/embedded_pages.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "logging/log.hpp"
#include "platform/utf8.hpp"
#include "shell/app_context.hpp"
#include "utils/url_text.hpp"

namespace vam::shell {

namespace {

constexpr const char* kModule = "shell::embedded_pages";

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

PageTable::PageTable(std::span<const EmbeddedFile> files) : files_(files) {}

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
    VAM_LOG_DEBUG(kModule, "Asset `{}` not found; fallback to {}.html", name, name);
    key = "/" + name + ".html";
    if (table.find(key)) return key;
    VAM_LOG_DEBUG(kModule, "Asset `{}` not found; fallback to {}/index.html", name, name);
    key = "/" + name + "/index.html";
    if (table.find(key)) return key;
    VAM_LOG_DEBUG(kModule, "Asset `{}` not found; fallback to index.html", name);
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

Result<PageResponse> serve_page(const PageTable& table, std::string_view target) {
    std::string key = resolve_page_key(table, target);
    if (key.empty()) return err("Failed to serve page: the build holds no index.html");
    const EmbeddedFile* file = table.find(key);
    VAM_TRY(std::string body, brotli_decompress(file->compressed, file->original_size));
    PageResponse res;
    res.path = key;
    res.content_type = std::string(content_type_for(key));
    res.body = std::move(body);
    if (auto csp = content_security_policy(); !csp.empty())
        res.headers.emplace_back("Content-Security-Policy", csp);
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Documents must be re-read after an update; the hashed script and style names never change.
    res.headers.emplace_back("Cache-Control",
                             ends_with(key, ".html") ? "no-cache" : "max-age=31536000, immutable");
    return res;
}

Result<PageResponse> serve_page(std::string_view target) {
    return serve_page(built_in_table(), target);
}

PageResponse serve_embedded_page(std::string_view target) {
    auto page = serve_page(target);
    if (page.ok()) return std::move(page).value();
    VAM_LOG_ERROR(kModule, "{}", page.error());
    PageResponse res;
    res.status = 500;
    res.content_type = "text/plain; charset=utf-8";
    res.body = page.error();
    return res;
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
