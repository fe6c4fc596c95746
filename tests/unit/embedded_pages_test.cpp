#include "shell/embedded_pages.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

namespace vam::shell {
namespace {

std::string brotli(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    size_t n = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &n,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(n);
    return out;
}

// A small export shaped like the real one: route documents, a payload file, a nested index.
class FixtureTable {
  public:
    explicit FixtureTable(std::map<std::string, std::string> files) {
        for (auto& [path, content] : files) {
            packed_.push_back(brotli(content));
            paths_.push_back(path);
            sizes_.push_back(content.size());
        }
        for (size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], packed_[i], sizes_[i]});
        table_ = std::make_unique<PageTable>(entries_);
    }
    const PageTable& table() const { return *table_; }

  private:
    std::vector<std::string> paths_, packed_;
    std::vector<size_t> sizes_;
    std::vector<EmbeddedFile> entries_;
    std::unique_ptr<PageTable> table_;
};

const FixtureTable& fixture() {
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
    bool has_csp = false;
    for (auto& [k, v] : page->headers)
        if (k == "Content-Security-Policy") {
            has_csp = true;
            EXPECT_NE(v.find("script-src 'self'"), std::string::npos) << v;
        }
    EXPECT_TRUE(has_csp);

    auto payload = serve_page(fixture().table(), "/players.txt");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(payload->body, "PLAYERS-PAYLOAD");
}

TEST(EmbeddedPages, ContentTypesByExtension) {
    EXPECT_EQ(content_type_for("/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.json"), "application/json");
    EXPECT_EQ(content_type_for("/icon.webp"), "image/webp");
    EXPECT_EQ(content_type_for("/dir.v2/blob"), "application/octet-stream");
}

TEST(EmbeddedPages, DamagedOrMissingDataFailsClearly) {
    std::string good = brotli("hello");
    std::vector<EmbeddedFile> files{{"/index.html", good, 4}};  // recorded size wrong
    PageTable table(files);
    auto r = serve_page(table, "/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to decompress embedded page: damaged data");

    std::vector<EmbeddedFile> none;
    EXPECT_FALSE(serve_page(PageTable(none), "/").ok());
}

TEST(EmbeddedPages, BuiltInTableHoldsEveryRouteDocument) {
    const auto& table = embedded_pages();
    for (const char* doc :
         {"/index.html", "/configure.html", "/players.html", "/rcon_manager.html", "/config_scheduler.html",
          "/event_scheduler.html", "/crash-events.html", "/server-wipes.html", "/auto-update-sessions.html",
          "/_not-found.html", "/404.html"})
        EXPECT_NE(table.find(doc), nullptr) << doc;
    auto page = serve_page("/settings");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->path, "/index.html");
    EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
}

TEST(EmbeddedPages, ApplicationContextAndPermissionSet) {
    const Json& ctx = application_context();
    EXPECT_EQ(ctx["version"], "0.4.30");
    EXPECT_EQ(ctx["windows"][0]["label"], "main");
    EXPECT_EQ(ctx["windows"][0]["decorations"], false);
    EXPECT_EQ(ctx["plugins"]["updater"]["windows"]["installMode"], "passive");

    EXPECT_EQ(permitted_plugin_operations().size(), 167u);
    EXPECT_TRUE(plugin_operation_permitted("main", "plugin:window|set_size"));
    EXPECT_TRUE(plugin_operation_permitted("main", "plugin:window|start_dragging"));
    EXPECT_TRUE(plugin_operation_permitted("main", "plugin:clipboard|write_text"));
    EXPECT_FALSE(plugin_operation_permitted("second", "plugin:window|close"));
    EXPECT_FALSE(plugin_operation_permitted("main", "plugin:process|exit"));
    EXPECT_FALSE(plugin_operation_permitted("main", "plugin:clipboard|write_image"));
    EXPECT_FALSE(plugin_operation_permitted("main", "plugin:cli|cli_matches"));
}

}  // namespace
}  // namespace vam::shell
