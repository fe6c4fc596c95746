#pragma once
// The plugin framework's routines: whether an installation carries it and which version, its
// latest published release, and its installation, update and removal.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_conn.hpp"
#include "model/arkapi.hpp"
#include "runtime/asio.hpp"
#include "services/profile_services.hpp"
#include "services/setup_context.hpp"
#include "utils/zip_archive.hpp"

namespace vam::commands::arkapi_commands {

inline constexpr const char* kArkApiReleasePath = "/repos/ArkServerApi/AsaApi/releases/latest";
inline constexpr const char* kArkApiUserAgent = "VUR-Iruvez-Orizari";
inline constexpr const char* kArkApiBusy = "Another ArkAPI operation is running for this installation";
// The pages' installation, update and removal refuse while a server of that installation runs: it
// holds the framework's files open and would load half of two versions.
inline constexpr const char* kArkApiServerRunning = "The server is running; stop it before changing ArkAPI";

// ---- Detection and the latest release

// Never fails: anything unreadable counts as not installed, or as no version.
ArkApiStatus detect_arkapi_installation(const std::string& install_path);
// The version named by the first "[API][info] ARK:SA Api V" line of the newest ArkApi_*.log or
// ArkApi_*.txt in the Win64 folder's `logs`; an empty text is a version too.
std::optional<std::string> read_arkapi_log_version(const std::filesystem::path& win64);

// The dot-separated pieces of a version text, read one at a time.
struct VersionWalk {
    std::string_view text;
    std::size_t next = 0;
    bool ended = false;
};
// The next piece as a number (0 for anything but digits after an optional "+" that fit 32 bits);
// none once every piece was read. An empty text is one empty piece.
std::optional<std::uint32_t> next_version_number(VersionWalk& walk);
// Whether the release tag (leading lower-case "v"s dropped) names a later version than `installed`.
bool release_is_newer(std::string_view installed, std::string_view tag);

// `api_base`: the REST interface's base address (a setting).
[[nodiscard]] awaitable<Result<ArkApiRelease>> fetch_latest_arkapi_release(std::string api_base);
// The newer release, or none when the installed version is current.
[[nodiscard]] awaitable<Result<std::optional<ArkApiRelease>>> check_arkapi_update_available(
    std::string install_path, std::string api_base);

// ---- Installation, update and removal

// A release archive downloaded and read through: every entry decompressed and checked.
struct ArkApiArchive {
    std::string tag;
    utils::ZipArchive zip;
};
// Opens and checks the archive's bytes; `win64` is where it will be unpacked (its free space is
// judged). Failure: "Failed to open zip archive: " and the reader's text.
Result<ArkApiArchive> open_arkapi_archive(std::string bytes, std::string tag,
                                          const std::filesystem::path& win64);
// Downloads the release's archive (HTTPS, time-limited, a 2xx answer) and opens it.
[[nodiscard]] awaitable<Result<ArkApiArchive>> download_arkapi_archive(ArkApiRelease release,
                                                                       std::string install_path);

// Writes the archive into the Win64 folder (made when missing). Names of `preserve_plugins` keep
// their folders under ArkApi/Plugins; in update mode an existing ArkApi/Plugins keeps all of it.
// Entries that would land outside the folder are skipped; nothing is written unless every entry
// read sound and no target lies behind a link.
Status write_arkapi_archive(const std::string& install_path, const ArkApiArchive& archive,
                            const std::vector<std::string>& preserve_plugins, bool update_mode);

// Judges the archive's targets as write_arkapi_archive would with an empty preserve list, writing
// nothing: its refusal of a target behind a link, or success.
Status check_arkapi_archive_targets(const std::string& install_path, const ArkApiArchive& archive,
                                    bool update_mode);

// Removes the framework's files from the Win64 folder, keeping ArkApi/Plugins when `keep_plugins`.
// Links are removed as links, never followed.
Status uninstall_arkapi_files(const std::string& install_path, bool keep_plugins);

// The framework's operations, one at a time per installation, with the release address read from
// the settings. Registered as the profile commands' installer too.
class ArkApiFramework : public profile_commands::ArkApiInstaller {
  public:
    explicit ArkApiFramework(std::shared_ptr<DbConn> db) : db_(std::move(db)) {}

    [[nodiscard]] awaitable<Status> download_and_install_arkapi(std::string install_path,
                                                                std::vector<std::string> preserve_plugins,
                                                                bool update_mode) override;
    // The pages' operations: each refused with kArkApiServerRunning while a profile's server at
    // this installation runs, judged before anything is fetched and again before the first file
    // is replaced.
    [[nodiscard]] awaitable<Status> install_arkapi(std::string install_path,
                                                   std::vector<std::string> preserve_plugins);
    [[nodiscard]] awaitable<Status> update_arkapi(std::string install_path);
    [[nodiscard]] awaitable<Status> uninstall_arkapi(std::string install_path, bool keep_plugins);
    [[nodiscard]] awaitable<std::string> api_base();

    // Held while an operation runs on one installation.
    class Claim {
      public:
        Claim(ArkApiFramework* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        Claim(Claim&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
        Claim& operator=(Claim&&) = delete;
        ~Claim();

      private:
        ArkApiFramework* owner_;
        std::string key_;
    };
    // The claim, or kArkApiBusy when another operation holds this installation.
    Result<Claim> claim(const std::string& install_path);

  private:
    [[nodiscard]] awaitable<Status> install_claimed(std::string install_path,
                                                    std::vector<std::string> preserve_plugins,
                                                    bool update_mode, bool refuse_running);
    // kArkApiServerRunning when a profile whose installation is this one has its server running.
    [[nodiscard]] awaitable<Status> refuse_while_running(const std::string& install_path);

    std::shared_ptr<DbConn> db_;
    std::mutex m_;
    std::set<std::string> busy_;
};

// Registers the framework under its own type and as the profile commands' installer.
void build_arkapi_framework(SetupContext& ctx);

}  // namespace vam::commands::arkapi_commands
