#pragma once
// The pages compiled into the executable: a table of Brotli-compressed files keyed by their path
// in the export, the rule that maps a requested path to one of them, and the window permission set
// that the build stores beside them (the application context is in shell/app_context).
#include <cstddef>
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

// Exact-key lookup over a table sorted by path.
class PageTable {
  public:
    explicit PageTable(std::span<const EmbeddedFile> files);
    const EmbeddedFile* find(std::string_view key) const;
    std::span<const EmbeddedFile> files() const { return files_; }

  private:
    std::span<const EmbeddedFile> files_;
};

// The table built into this executable.
const PageTable& embedded_pages();

struct PageResponse {
    unsigned status = 200;
    std::string path;  // key of the file served
    std::string content_type;
    std::string body;
    // Headers every page answer carries (content security policy and friends).
    std::vector<std::pair<std::string, std::string>> headers;
};

// The key a request target resolves to: the path part (query and fragment dropped) without one
// trailing "/", percent-decoded, then tried as is, with ".html", with "/index.html", and finally
// "/index.html" itself. Empty when the table has no index either.
std::string resolve_page_key(const PageTable& table, std::string_view target);

// Resolves and decompresses. Fails only when the table lacks an index page or a stored file is
// damaged, which the caller answers as a server error.
Result<PageResponse> serve_page(const PageTable& table, std::string_view target);
Result<PageResponse> serve_page(std::string_view target);

// The answer for any GET outside the command and event paths: the page, or a plain 500.
PageResponse serve_embedded_page(std::string_view target);

std::string_view content_type_for(std::string_view path);

// Scripts, styles, images and connections only from the page's own origin; from the context.
std::string_view content_security_policy();

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t expected_size);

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
