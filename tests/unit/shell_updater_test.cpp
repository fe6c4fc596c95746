// The updater's own rules before any package: no key, no transfer; one endpoint; the manifest's
// fields; an offer that is not newer is no update.
#include <gtest/gtest.h>

#include "../support/update_signing.hpp"
#include "shell/updater/updater.hpp"

namespace vam {
namespace {

namespace up = shell::updater;

// Takes the place of the network: each request's URL is recorded and answered with status 200 and
// whatever manifest holds at that moment, so a test can change the answer between checks. The
// returned function keeps a pointer to this object, which must therefore outlive the updater and
// not move.
struct ShellUpdaterFetches {
    std::vector<std::string> urls;
    std::string manifest;
    up::Fetch fetch() {
        return [this](const up::FetchRequest& r) -> Result<up::FetchResponse> {
            urls.push_back(r.url);
            return up::FetchResponse{200, manifest};
        };
    }
};

up::UpdaterConfig shell_updater_config(ShellUpdaterFetches& fetches, std::string pubkey) {
    up::UpdaterConfig c;
    c.current_version = "0.4.30";
    c.pubkey = std::move(pubkey);
    c.fetch = fetches.fetch();
    // This is plain text order, enough for the versions used here, such as 0.4.31 against 0.4.30.
    // New test versions must sort correctly as text, since 0.4.9 would count as newer than 0.4.30.
    c.is_newer = [](std::string_view current, std::string_view offered) { return offered > current; };
    return c;
}

TEST(ShellUpdater, AnUpdaterWithoutAKeyRefusesBeforeAnyRequest) {
    ShellUpdaterFetches fetches;
    up::UpdaterBuilder builder(shell_updater_config(fetches, ""));
    // The endpoint is accepted even without a key; it is build that refuses.
    ASSERT_TRUE(builder.endpoints({"https://example.invalid/latest.json"}).ok());
    auto built = builder.build();
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), "this build has no update signing key");

    up::UpdaterBuilder bad_key(shell_updater_config(fetches, "AAAA"));
    ASSERT_TRUE(bad_key.endpoints({"https://example.invalid/latest.json"}).ok());
    EXPECT_TRUE(bad_key.build().error().starts_with("the update signing key is not valid: "));
    // Both builders share this recorder, so an empty list shows that neither the missing nor the
    // malformed key led to a request.
    EXPECT_TRUE(fetches.urls.empty());

    // An empty list and a list of two are both refused, which leaves exactly one endpoint.
    EXPECT_FALSE(builder.endpoints({}).ok());
    EXPECT_FALSE(builder.endpoints({"https://a/latest.json", "https://b/latest.json"}).ok());
}

TEST(ShellUpdater, TheCheckReadsTheOneEndpointAndOffersOnlyANewerVersion) {
    testing::UpdateSigningKey key;
    ShellUpdaterFetches fetches;
    up::UpdaterBuilder builder(shell_updater_config(fetches, key.pubkey()));
    ASSERT_TRUE(builder.endpoints({"https://example.invalid/latest.json"}).ok());
    auto updater = builder.build();
    ASSERT_TRUE(updater.ok()) << updater.error();

    // Both packages are well formed, so the URL checked below shows that the linux-x86_64 entry
    // was chosen. A null notes field is accepted.
    fetches.manifest = R"({"version":"0.4.31","notes":null,"platforms":{
        "linux-x86_64":{"url":"https://example.invalid/u.tar.gz","signature":"c2ln"},
        "windows-x86_64":{"url":"https://example.invalid/u.exe","signature":"c2ln"}}})";
    auto offered = updater->check();
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version, "0.4.31");
    EXPECT_EQ((*offered)->download_url, "https://example.invalid/u.tar.gz");
    EXPECT_EQ(fetches.urls, std::vector<std::string>{"https://example.invalid/latest.json"});

    // An offer of the current version succeeds with an empty result. Its platforms object is empty
    // and still gives no error, so a missing package matters only for a newer version.
    fetches.manifest = R"({"version":"0.4.30","platforms":{}})";
    EXPECT_FALSE(updater->check().value().has_value());

    // In turn: not an object, no version, no platforms, and a package without a signature. The
    // versions given are newer than the current one, so the check cannot end early with no update.
    for (const char* bad : {"[]", R"({"platforms":{}})", R"({"version":"1.0.0"})",
                            R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})"}) {
        fetches.manifest = bad;
        auto r = updater->check();
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_TRUE(r.error().starts_with("the update manifest is not valid: ")) << r.error();
    }
    // This manifest is well formed but lists only another platform, which gives an error of its
    // own instead of the one for an invalid manifest.
    fetches.manifest = R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})";
    EXPECT_EQ(updater->check().error(), "the update manifest offers no package for linux-x86_64");
}

}  // namespace
}  // namespace vam
