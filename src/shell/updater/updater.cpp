/*
 * Finds a newer version in a downloaded manifest and installs its package once the signature has
 * been checked. UpdaterBuilder takes one endpoint and refuses an incomplete configuration; the
 * Updater it builds reads the manifest in check(), which returns an Update when there is something
 * to offer. download_and_install() takes that Update, fetches the package into a temporary file,
 * verifies it and hands it to install_package. Both transfers go through the configured fetch
 * function, and each step returns its error at once, so nothing later runs.
 */
#include "shell/updater/updater.hpp"

#include <sodium.h>

#include "model/json.hpp"
#include "shell/updater/minisign.hpp"

namespace vam::shell::updater {

namespace fs = std::filesystem;

namespace {

// An absent key and a null both give an empty optional; a value of another type is an error, so a
// malformed field is not mistaken for a missing one.
Result<std::optional<std::string>> optional_text(const Json& j, const char* key) {
    if (!j.contains(key) || j[key].is_null()) return std::optional<std::string>{};
    if (!j[key].is_string()) return err(std::string("\"") + key + "\" is not a text");
    return std::optional<std::string>(j[key].get<std::string>());
}

// Null counts as missing here, but an empty text is accepted.
Result<std::string> required_text(const Json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string())
        return err(std::string("\"") + key + "\" is missing or not a text");
    return j[key].get<std::string>();
}

// A file of its own for one download beside the executable, removed when dropped; one a kill
// left is removed by the next start (remove_replaced_files).
class PackageFile {
  public:
    // Only picks the name; the transfer creates the file. 8 random bytes become 16 hex digits,
    // with one more char for the terminator, and sodium_bin2hex writes them in lower case, as the
    // clean-up at the next start expects.
    explicit PackageFile(const InstallTargets& targets) {
        unsigned char bytes[kDownloadHexDigits / 2];
        randombytes_buf(bytes, sizeof bytes);
        char hex[sizeof bytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        path_ = download_path(targets, hex);
    }
    // The error code keeps the destructor from throwing, and a file that was never created is no
    // error.
    ~PackageFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    // A copy would remove the same file a second time, possibly while the other object still needs
    // it.
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

Status check_signed_version(std::string_view trusted_comment, const std::string& offered,
                            const std::string& running, const NewerTest& is_newer) {
    const auto signed_version = trusted_comment_field(trusted_comment, "version");
    if (!signed_version) return err("the signature names no version");
    if (*signed_version != offered)
        return err("the signed version " + *signed_version + " is not the offered " + offered);
    if (!is_newer(running, *signed_version))
        return err("the signed version " + *signed_version + " is not newer than the running " + running);
    return {};
}

}  // namespace

Result<UpdateManifest> parse_manifest(std::string_view text) {
    auto fail = [](const std::string& why) { return err("the update manifest is not valid: " + why); };
    // With exceptions switched off, a syntax error gives a discarded value, which is tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    UpdateManifest m;
    auto version = required_text(j, "version");
    if (!version) return fail(version.error());
    m.version = *version;
    auto notes = optional_text(j, "notes");
    if (!notes) return fail(notes.error());
    m.notes = *notes;
    auto date = optional_text(j, "pub_date");
    if (!date) return fail(date.error());
    m.pub_date = *date;
    if (!j.contains("platforms") || !j["platforms"].is_object()) return fail("\"platforms\" is missing");
    // Each platform is checked, not just the running one, so a single malformed entry refuses the
    // whole manifest. An empty object passes here, and check() then reports the missing package if
    // the version is newer.
    for (const auto& [key, entry] : j["platforms"].items()) {
        if (!entry.is_object()) return fail("the platform " + key + " is not an object");
        auto url = required_text(entry, "url");
        if (!url) return fail(key + ": " + url.error());
        auto signature = required_text(entry, "signature");
        if (!signature) return fail(key + ": " + signature.error());
        m.platforms[key] = {*url, *signature};
    }
    return m;
}

// Must match a key under "platforms" letter for letter, since check() looks it up by exact text.
std::string_view current_platform_key() {
#if defined(_WIN32)
    return "windows-x86_64";
#else
    return "linux-x86_64";
#endif
}

Status UpdaterBuilder::endpoints(std::vector<std::string> urls) {
    // Nothing is stored on an error, so an endpoint set earlier stays in place.
    if (urls.size() != 1)
        return err("exactly one endpoint is read, " + std::to_string(urls.size()) + " were given");
    if (urls.front().empty()) return err("the endpoint is empty");
    endpoints_ = std::move(urls);
    return {};
}

Result<Updater> UpdaterBuilder::build() const {
    if (config_.pubkey.empty()) return err(kNoSigningKey);
    // The parsed key is dropped: this only makes a bad key fail at build time, and
    // download_and_install() parses it again.
    VAM_TRY_VOID(parse_signing_key(config_.pubkey));
    if (endpoints_.empty()) return err("no endpoint was set");
    if (!config_.fetch || !config_.is_newer) return err("the updater has no transfer or version rule");
    return Updater(config_, endpoints_.front());
}

Result<std::optional<Update>> Updater::check() const {
    // Also here, so no updater ever reads a manifest it could not verify the package of.
    if (config_.pubkey.empty()) return err(kNoSigningKey);
    FetchRequest request;
    request.url = endpoint_;
    request.connect_timeout = config_.limits.connect;
    request.timeout = config_.limits.manifest;
    request.max_bytes = config_.limits.manifest_bytes;
    VAM_TRY(auto response, config_.fetch(request));
    if (response.status < 200 || response.status >= 300)
        return err("the update manifest answered with status " + std::to_string(response.status));
    VAM_TRY(auto manifest, parse_manifest(response.body));
    // Not being newer is a normal result, an empty optional. It is decided before the platform
    // lookup, so a manifest without a package for this platform is an error only when it offers a
    // newer version.
    if (!config_.is_newer(config_.current_version, manifest.version)) return std::optional<Update>{};
    const auto platform = manifest.platforms.find(std::string(current_platform_key()));
    if (platform == manifest.platforms.end())
        return err("the update manifest offers no package for " + std::string(current_platform_key()));
    Update update;
    update.current_version = config_.current_version;
    update.version = manifest.version;
    update.notes = manifest.notes;
    update.pub_date = manifest.pub_date;
    update.download_url = platform->second.url;
    // Still the undecoded text from the manifest; it is parsed when the download is requested.
    update.signature = platform->second.signature;
    return std::optional<Update>(std::move(update));
}

Status Updater::download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                     const DownloadEndCallback& on_download_end) const {
    if (config_.pubkey.empty()) return err(kNoSigningKey);
    VAM_TRY(const auto key, parse_signing_key(config_.pubkey));
    // A signature that cannot be read stops the update before anything is downloaded.
    VAM_TRY(const auto signature, parse_package_signature(update.signature));

    // Declared before the transfer so that every return below, successful or not, removes the
    // downloaded file.
    PackageFile package(config_.targets);
    FetchRequest request;
    request.url = update.download_url;
    request.connect_timeout = config_.limits.connect;
    request.timeout = config_.limits.package;
    request.max_bytes = config_.limits.package_bytes;
    request.body_file = package.path();
    VAM_TRY(auto response, config_.fetch(request));
    if (response.status < 200 || response.status >= 300)
        return err("the update package answered with status " + std::to_string(response.status));
    std::error_code ec;
    const auto size = fs::file_size(package.path(), ec);
    if (ec) return err("the update package was not downloaded: " + ec.message());
    // The transfer reports no progress of its own: the whole package is one chunk.
    if (on_chunk) on_chunk(static_cast<std::size_t>(size), size);
    // Tells only that the transfer is over; the checks below can still refuse the package.
    if (on_download_end) on_download_end();

    // The legacy form loads the whole file, so it gets the same size limit as the transfer.
    VAM_TRY_VOID(verify_package(package.path(), signature, key, config_.limits.package_bytes));
    // The manifest is not signed: only the version in the signed comment says what the package
    // is, so an older signed package cannot be offered under a newer number.
    VAM_TRY_VOID(check_signed_version(signature.trusted_comment, update.version, config_.current_version,
                                      config_.is_newer));
    // Reached only after both signatures and the version have passed. The package file has to
    // exist until this returns, because the installer reads it by path.
    return install_package(package.path(), config_.targets);
}

}  // namespace vam::shell::updater
