#pragma once
// A release of the application on the loopback service: the releases list names one release newer
// than the running program, its manifest offers the package under "/d/update.tar.gz" with the
// signature given, and the installed application's settings point at the stub.
#include <filesystem>
#include <string>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "commands/updater_commands/releases.hpp"
#include "database/schema.hpp"
#include "services/github_release.hpp"
#include "services/release_addresses.hpp"
#include "shell/app_context.hpp"

namespace vam::testing {

// The running program's version with its patch number raised.
inline std::string next_app_version() {
    const auto v = commands::updater_commands::parse_version(shell::application_context().version);
    if (!v) return "0.0.1";
    return std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch + 1);
}

inline void serve_app_release(test::LoopbackHttp& stub, const std::string& version,
                              const std::string& signature, test::LoopbackHttp::Answer package) {
    stub.set("/repos/maker/app/releases",
             {200, Json::array({{{"tag_name", "v" + version},
                                 {"name", version},
                                 {"body", "notes"},
                                 {"draft", false},
                                 {"prerelease", false},
                                 {"published_at", "2026-03-04T05:06:07Z"},
                                 {"assets",
                                  {{{"name", "latest.json"},
                                    {"browser_download_url", stub.url("/d/latest.json")},
                                    {"size", 1}}}}}})
                       .dump()});
    stub.set(
        "/d/latest.json",
        {200, Json({{"version", version},
                    {"platforms",
                     {{"linux-x86_64", {{"url", stub.url("/d/update.tar.gz")}, {"signature", signature}}}}}})
                  .dump()});
    stub.set("/d/update.tar.gz", std::move(package));
}

// Points the database in `home` at the stub's releases.
inline void use_release_stub(const std::filesystem::path& home, const test::LoopbackHttp& stub) {
    auto conn = database::init_database((home / database::kDatabaseFileName).string());
    if (!conn.ok()) throw std::runtime_error(conn.error());
    test::exec(*conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('" +
                          std::string(kGithubApiBaseSetting) + "', '" + stub.base() + "'), ('" +
                          kAppReleaseRepositorySetting + "', 'maker/app')");
}

}  // namespace vam::testing
