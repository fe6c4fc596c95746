#pragma once
// The pages compiled into the executable: a table of Brotli-compressed files keyed by their path
// in the export, the rule that maps a requested path to one of them, and the window permission set
// that the build stores beside them (the application context is in shell/app_context).
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

namespace vam::shell {

struct EmbeddedFile {
    std::string_view path;        // "/index.html"
    std::string_view compressed;  // Brotli stream
    std::size_t original_size;
};

// Exact-key lookup over a table sorted by path. The table also keeps, per file, what is worked out
// from its bytes on first use (the decompressed text for clients without Brotli, the entity tag), so
// no request pays for it twice.
class PageTable {
  public:
    explicit PageTable(std::span<const EmbeddedFile> files);
    ~PageTable();
    const EmbeddedFile* find(std::string_view key) const;
    std::span<const EmbeddedFile> files() const { return files_; }

    Result<std::string> decompressed(const EmbeddedFile& file) const;
    // The text gzip-compressed, made at the first request and kept.
    Result<std::string> gzipped(const EmbeddedFile& file) const;
    // A strong tag for the stored bytes: the same file always gets the same tag.
    const std::string& etag(const EmbeddedFile& file) const;

  private:
    struct Cache;
    std::span<const EmbeddedFile> files_;
    std::unique_ptr<Cache> cache_;
};

// The table built into this executable.
const PageTable& embedded_pages();

struct PageResponse {
    unsigned status = 200;
    std::string path;  // key of the file served
    std::string content_type;
    std::string content_encoding;  // "br" for the stored Brotli stream, "gzip" for the gzip copy
    std::string etag;              // per representation: "-br" or "-gzip" before its closing quote
    std::string body;
    // Headers every page answer carries (content security policy and friends).
    std::vector<std::pair<std::string, std::string>> headers;
};

// The key a request target resolves to: the path part (query and fragment dropped) without one
// trailing "/", percent-decoded, then tried as is, with ".html", with "/index.html", and finally
// "/index.html" itself. Empty when the table has no index either.
std::string resolve_page_key(const PageTable& table, std::string_view target);

// How a page's body goes out: the stored Brotli stream, a gzip copy made once from the text (for
// clients without Brotli), or the text itself.
enum class PageEncoding { Identity, Brotli, Gzip };

// Resolves the target and answers it in `encoding`. Fails only when the table lacks an index page
// or a stored file is damaged, which the caller answers as a server error.
Result<PageResponse> serve_page(const PageTable& table, std::string_view target,
                                PageEncoding encoding = PageEncoding::Identity);
Result<PageResponse> serve_page(std::string_view target, PageEncoding encoding = PageEncoding::Identity);

// The answer for any GET outside the command and event paths: the page, or a plain 500.
PageResponse serve_embedded_page(std::string_view target, PageEncoding encoding = PageEncoding::Identity);

// Whether an Accept-Encoding value admits "br" (any letter case, a q of 0 refuses it).
bool accepts_brotli(std::string_view accept_encoding);
// The encoding an Accept-Encoding value (absent: empty) gets: Brotli before gzip before the text.
PageEncoding page_encoding_for(std::string_view accept_encoding);
// Whether an If-None-Match value names `etag` (or is "*"); weak tags compare by their value.
bool etag_matches(std::string_view if_none_match, std::string_view etag);

std::string_view content_type_for(std::string_view path);

// Scripts, styles, images and connections only from the page's own origin; from the context.
std::string_view content_security_policy();

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t expected_size);
Result<std::string> gzip_compress(std::string_view text);

// Whether a page in the window `window_label` may call the shell's built-in operation
// `operation` ("plugin:window|minimize"). Back-end commands are not part of this set.
bool plugin_operation_permitted(std::string_view window_label, std::string_view operation);
std::span<const std::string_view> permitted_plugin_operations();

namespace generated {
extern const EmbeddedFile kPageFiles[];
extern const std::size_t kPageFileCount;
extern const char kApplicationContext[];
extern const std::string_view kPermittedOperations[];
extern const std::size_t kPermittedOperationCount;
extern const std::string_view kPermittedWindows[];
extern const std::size_t kPermittedWindowCount;
}  // namespace generated

}  // namespace vam::shell
