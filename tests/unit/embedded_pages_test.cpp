/*
 * Builds small tables of Brotli-compressed pages in memory and checks what a request target is
 * answered with: the key it resolves to, the body, its type, its headers and its tag. Several page
 * tests share one table made on first use, while the damaged, empty and built-in cases bring their
 * own. The header readers that choose an encoding or recognise a cached copy are checked on plain
 * strings. The last two tests leave pages for plugin operations: which ones a window is granted,
 * and what the dispatcher does when grant and registration disagree.
 */
#include "shell/embedded_pages.hpp"

#include "shell/plugins.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

namespace vam::shell {
namespace {

// Compresses into a buffer sized for the worst case, then cuts it to what was written. The failure
// check is an EXPECT because gtest's ASSERT macros return without a value and would not compile in
// a function that returns a string.
std::string brotli(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    // Goes in as the room available and comes back as the bytes written, so it has to start at the
    // full buffer size.
    size_t n = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &n,
                                      reinterpret_cast<uint8_t*>(out.data())));
    // Without this cut the zero filling would count as compressed data, and comparisons with the
    // stored bytes would include it.
    out.resize(n);
    return out;
}

// A small export shaped like the real one: route documents, a payload file, a nested index.
class FixtureTable {
  public:
    // Works in two passes. Growing a vector of strings can move short strings, so the entries are
    // made after the last push_back; an entry that refers to the text instead of copying it then
    // stays valid. The map also means that each path occurs once and that entries are in byte
    // order of their paths.
    explicit FixtureTable(std::map<std::string, std::string> files) {
        for (auto& [path, content] : files) {
            packed_.push_back(brotli(content));
            paths_.push_back(path);
            // The size before compression: "INDEX" records 5, whatever its packed length is.
            sizes_.push_back(content.size());
        }
        for (size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], packed_[i], sizes_[i]});
        table_ = std::make_unique<PageTable>(entries_);
    }
    const PageTable& table() const { return *table_; }

  private:
    // Members are destroyed in reverse order, so the table goes first and the strings and entries
    // it was built from go last. Keep table_ at the end.
    std::vector<std::string> paths_, packed_;
    std::vector<size_t> sizes_;
    std::vector<EmbeddedFile> entries_;
    std::unique_ptr<PageTable> table_;
};

// The table is built on the first call and lives until the program ends, so references taken from
// it hold across tests. It is handed out as const because the tests share it.
const FixtureTable& fixture() {
    // "/players" exists as .txt and .html to show which one a bare name gets, and "/docs" exists
    // only as a nested index. In the last two names the dot ends the hex escape, which would
    // otherwise swallow any hex digits that follow.
    static FixtureTable f({{"/index.html", "INDEX"},
                           {"/configure.html", "CONFIGURE"},
                           {"/players.txt", "PLAYERS-PAYLOAD"},
                           {"/players.html", "PLAYERS"},
                           {"/docs/index.html", "DOCS"},
                           {"/404.html", "NOT-FOUND"},
                           {"/assets/app.js", "console.log(1)"},
                           {"/caf\xC3\xA9.html", "CAFE"},
                           {"/\xEF\xBF\xBD.html", "REPLACEMENT"}});
    return f;
}

// An exact key wins, then the name with ".html", then its nested index, and last the root index.
// "/players.txt" is therefore the payload, "/players" becomes "/players.html", and "/docs", having
// no "/docs.html", ends at "/docs/index.html". The query is cut off and escapes are decoded before
// the lookup, so "/configure%2Ehtml" is an exact hit.
TEST(EmbeddedPages, RequestPathsResolveByTheLookupRule) {
    struct Case {
        const char* target;
        const char* key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/?token=abc", "/index.html"},
        {"/configure", "/configure.html"},
        {"/configure/", "/configure.html"},
        {"/configure?id=42", "/configure.html"},
        {"/configure%2Ehtml", "/configure.html"},
        {"/players.txt", "/players.txt"},
        {"/players", "/players.html"},
        {"/docs", "/docs/index.html"},
        {"/settings", "/index.html"},  // unknown paths get the index, never the not-found page
        {"/assets/app.js", "/assets/app.js"},
        {"/caf%C3%A9", "/caf\xC3\xA9.html"},
        {"/%FF", "/\xEF\xBF\xBD.html"},  // an invalid byte becomes U+FFFD
        {"/%zz", "/index.html"},         // a broken escape stays literal
        {"/../index.html", "/index.html"},
    };
    for (auto& c : cases) EXPECT_EQ(resolve_page_key(fixture().table(), c.target), c.key) << c.target;
}

TEST(EmbeddedPages, ServedPagesAreDecompressedWithTypeAndPolicy) {
    auto page = serve_page(fixture().table(), "/configure/");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->body, "CONFIGURE");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    // The check inside the loop passes unnoticed if the header is absent, so its presence is
    // recorded and asserted separately.
    bool has_csp = false;
    for (auto& [k, v] : page->headers)
        if (k == "Content-Security-Policy") {
            has_csp = true;
            EXPECT_NE(v.find("script-src 'self'"), std::string::npos) << v;
        }
    EXPECT_TRUE(has_csp);

    // The type follows the file that was found: a .txt payload is plain text although the route of
    // the same name is an HTML page.
    auto payload = serve_page(fixture().table(), "/players.txt");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(payload->body, "PLAYERS-PAYLOAD");
}

TEST(EmbeddedPages, BrotliIsServedAsStoredAndTheTextIsDecompressedOnce) {
    auto br = serve_page(fixture().table(), "/assets/app.js", PageEncoding::Brotli);
    ASSERT_TRUE(br.ok());
    EXPECT_EQ(br->content_encoding, "br");
    // Compared with the table's own bytes, which proves that the body was not unpacked and packed
    // again on the way out.
    EXPECT_EQ(br->body, fixture().table().find("/assets/app.js")->compressed);
    auto text = serve_page(fixture().table(), "/assets/app.js");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->content_encoding, "");
    EXPECT_EQ(text->body, "console.log(1)");
    EXPECT_EQ(serve_page(fixture().table(), "/assets/app.js")->body, "console.log(1)");
    // Tags are stable, per file and per representation.
    EXPECT_EQ(text->etag, serve_page(fixture().table(), "/assets/app.js")->etag);
    // Both answers come from one file, yet a client holding one encoding must not be told that the
    // other is unchanged, so the tags differ.
    EXPECT_NE(text->etag, br->etag);
    EXPECT_NE(text->etag, serve_page(fixture().table(), "/configure")->etag);
}

// Elements are compared whole, with blanks trimmed and case ignored for "br": "brotli" and "xbr"
// do not count. A weight of zero refuses the encoding in either spelling, "q=0" or "q=0.00", while
// "q=0.5" still accepts it.
TEST(EmbeddedPages, AcceptEncodingAndIfNoneMatchAreReadAsListsOfElements) {
    struct Case {
        const char* accept;
        bool br;
    } accepts[] = {{"br", true},          {"gzip, deflate, br", true},
                   {"BR", true},          {" br ;q=0.5", true},
                   {"br;q=1", true},      {"", false},
                   {"gzip", false},       {"br;q=0", false},
                   {"br; q=0.00", false}, {"brotli", false},
                   {"xbr, gzip", false}};
    for (auto& c : accepts) EXPECT_EQ(accepts_brotli(c.accept), c.br) << c.accept;
    // Brotli is chosen over gzip even when gzip is listed first. With "br;q=0, gzip" the refusal
    // moves the choice on to gzip, and "x-gzip" is not taken for gzip.
    struct Preferred {
        const char* accept;
        PageEncoding encoding;
    } preferred[] = {{"gzip, deflate, br", PageEncoding::Brotli}, {"gzip", PageEncoding::Gzip},
                     {"br;q=0, gzip", PageEncoding::Gzip},        {"gzip;q=0", PageEncoding::Identity},
                     {"x-gzip, deflate", PageEncoding::Identity}, {"", PageEncoding::Identity}};
    for (auto& c : preferred) EXPECT_EQ(page_encoding_for(c.accept), c.encoding) << c.accept;

    // The quotes are part of the tag, so a bare abc fails. A W/ prefix is ignored, a star matches,
    // and a longer tag that merely begins alike does not.
    struct Match {
        const char* header;
        bool match;
    } matches[] = {{"\"abc\"", true},   {"\"x\", \"abc\"", true}, {"*", true}, {"W/\"abc\"", true},
                   {"\"abcd\"", false}, {"abc", false},           {"", false}, {"\"abc-br\"", false}};
    for (auto& m : matches) EXPECT_EQ(etag_matches(m.header, "\"abc\""), m.match) << m.header;
}

TEST(EmbeddedPages, ContentTypesByExtension) {
    EXPECT_EQ(content_type_for("/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.json"), "application/json");
    EXPECT_EQ(content_type_for("/icon.webp"), "image/webp");
    // The dot belongs to the folder, so the last segment has no extension and the generic type
    // applies.
    EXPECT_EQ(content_type_for("/dir.v2/blob"), "application/octet-stream");
}

TEST(EmbeddedPages, DamagedOrMissingDataFailsClearly) {
    std::string good = brotli("hello");
    // "hello" unpacks to 5 bytes but 4 are recorded; the mismatch alone makes the page fail,
    // although the stream itself is intact.
    std::vector<EmbeddedFile> files{{"/index.html", good, 4}};  // recorded size wrong
    PageTable table(files);
    auto r = serve_page(table, "/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to decompress embedded page: damaged data");

    std::vector<EmbeddedFile> none;
    // With no entries even the fallback to the index finds nothing, and the result is an error
    // rather than an empty page.
    EXPECT_FALSE(serve_page(PageTable(none), "/").ok());
}

TEST(EmbeddedPages, BuiltInTableHoldsEveryRouteDocument) {
    const auto& table = embedded_pages();
    for (const char* doc :
         {"/index.html", "/configure.html", "/players.html", "/rcon_manager.html", "/config_scheduler.html",
          "/event_scheduler.html", "/crash-events.html", "/server-wipes.html", "/auto-update-sessions.html",
          "/_not-found.html", "/404.html"})
        EXPECT_NE(table.find(doc), nullptr) << doc;
    // This overload takes no table and answers from the built-in one. The path has no document of
    // its own in the list above, so it shows the index fallback on real data.
    auto page = serve_page("/settings");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->path, "/index.html");
    EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
}

TEST(EmbeddedPages, PermissionSetGrantsTheMainWindowOnly) {
    // Pins the size of the set, so adding or withdrawing a grant has to change this number as
    // well.
    EXPECT_EQ(permitted_plugin_operations().size(), 168u);
    for (const char* op :
         {"plugin:window|set_size", "plugin:window|start_dragging", "plugin:window|close",
          "plugin:clipboard|write_text", "plugin:app|version", "plugin:decorum|show_snap_overlay"})
        EXPECT_TRUE(plugin_operation_permitted("main", op)) << op;
    // Names are compared in full: a bare "plugin:window|" prefix or a trailing blank is refused,
    // and a grant for write_text does not extend to write_image.
    for (const char* op : {"plugin:process|exit", "plugin:clipboard|write_image", "plugin:cli|cli_matches",
                           "plugin:shell|kill", "plugin:window|", "plugin:app|version "})
        EXPECT_FALSE(plugin_operation_permitted("main", op)) << op;
    EXPECT_FALSE(plugin_operation_permitted("second", "plugin:window|close"));
    EXPECT_FALSE(plugin_operation_permitted("", "plugin:window|close"));
}

TEST(EmbeddedPages, ShellOperationsOutsideThePermissionSetAreRefusedBeforeTheyRun) {
    ShellPlugins plugins;
    int ran = 0;
    // Counts its runs, so a refusal can be told from a handler that ran and then failed.
    auto count = [&ran](ipc::Invocation, ipc::ReplyHandle reply) {
        ++ran;
        reply(ipc::Reply{true, "null"});
    };
    plugins.add("plugin:window|close", count);
    plugins.add("plugin:process|exit", count);

    // Returns two separate facts: whether the dispatcher took the operation, and the reply, if one
    // came. The reply is caught in a local by reference and read as soon as handle returns, so
    // this helper suits handlers that answer before returning.
    auto call = [&](std::string op, std::string_view window) {
        std::optional<ipc::Reply> got;
        bool found = plugins.handle(
            ipc::Invocation{std::move(op), Json::object(), {}}, [&got](ipc::Reply r) { got = std::move(r); },
            window);
        return std::make_pair(found, got);
    };
    auto [found, reply] = call("plugin:window|close", "main");
    EXPECT_TRUE(found);
    ASSERT_TRUE(reply && reply->ok);
    EXPECT_EQ(ran, 1);

    // Registered, but not granted: refused, the handler never runs.
    std::tie(found, reply) = call("plugin:process|exit", "main");
    EXPECT_TRUE(found);
    ASSERT_TRUE(reply && !reply->ok);
    // The body is JSON text, so the message carries its own quotes and the window name inside it
    // is escaped.
    EXPECT_EQ(reply->body,
              R"("Command plugin:process|exit not allowed for window \"main\" by its permission set")");
    // The same page in another window may call nothing.
    std::tie(found, reply) = call("plugin:window|close", "second");
    ASSERT_TRUE(reply && !reply->ok);
    // Still 1 after two refusals, one for the operation and one for the window.
    EXPECT_EQ(ran, 1);
    // Granted but not provided by this shell: the router's "not found".
    std::tie(found, reply) = call("plugin:window|set_size", "main");
    // Nothing was taken and the reply handle was not called, so answering is left to the caller.
    EXPECT_FALSE(found);
    EXPECT_FALSE(reply.has_value());
}

}  // namespace
}  // namespace vam::shell
