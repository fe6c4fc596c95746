#pragma once
// The window shell's updater: reads an update manifest ("latest.json") from its one endpoint, and
// downloads, verifies and installs the package it offers for this platform. Nothing is written
// beside the installation before the package's signature is verified with the build's key and
// the archive is judged whole; the caller restarts the application afterwards.
//
// The transfers go through the caller's fetch function, which keeps this layer free of the HTTP
// client: it must refuse addresses that are not HTTPS (plain HTTP to this machine aside) and keep
// to the request's time limits.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "shell/updater/package.hpp"

namespace vam::shell::updater {

inline constexpr const char* kNoSigningKey = "this build has no update signing key";

struct ManifestPlatform {
    std::string url;
    std::string signature;  // Base64 of the package's signature file
};

struct UpdateManifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, ManifestPlatform> platforms;  // "linux-x86_64", "windows-x86_64"
};

Result<UpdateManifest> parse_manifest(std::string_view json);

// The manifest's platform key of this build.
std::string_view current_platform_key();

struct FetchRequest {
    std::string url;
    std::chrono::milliseconds connect_timeout{0};
    std::chrono::milliseconds timeout{0};
    std::uint64_t max_bytes = 0;
    // Set for the package: the body goes to this file.
    std::optional<std::filesystem::path> body_file;
};
struct FetchResponse {
    long status = 0;
    std::string body;
};
// Blocking; an error is a request that got no response.
using Fetch = std::function<Result<FetchResponse>(const FetchRequest&)>;

struct UpdaterLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds manifest{std::chrono::seconds(60)};
    std::chrono::milliseconds package{std::chrono::minutes(10)};
    std::uint64_t manifest_bytes = 1ull << 20;
    std::uint64_t package_bytes = 2ull << 30;
};

// Whether `offered` is a newer version than `current`.
using NewerTest = std::function<bool(std::string_view current, std::string_view offered)>;

struct UpdaterConfig {
    std::string current_version;
    NewerTest is_newer;
    std::string pubkey;  // Base64 of the minisign public key file
    Fetch fetch;
    InstallTargets targets;
    UpdaterLimits limits;
};

// An update the manifest offers: newer than the running version.
struct Update {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string download_url;
    std::string signature;
};

// Bytes of this chunk and the whole length when known.
using ChunkCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;
using DownloadEndCallback = std::function<void()>;

class Updater {
  public:
    // None when the manifest offers no newer version.
    Result<std::optional<Update>> check() const;
    // Download, verify, install. Any failure leaves the installed files as they were.
    Status download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                const DownloadEndCallback& on_download_end) const;

  private:
    friend class UpdaterBuilder;
    Updater(UpdaterConfig config, std::string endpoint)
        : config_(std::move(config)), endpoint_(std::move(endpoint)) {}
    UpdaterConfig config_;
    std::string endpoint_;
};

class UpdaterBuilder {
  public:
    explicit UpdaterBuilder(UpdaterConfig config) : config_(std::move(config)) {}
    // The manifest addresses; this updater reads exactly one.
    Status endpoints(std::vector<std::string> urls);
    // Refuses a build without a valid signing key or without an endpoint.
    Result<Updater> build() const;

  private:
    UpdaterConfig config_;
    std::vector<std::string> endpoints_;
};

}  // namespace vam::shell::updater
