#include "commands/certificate_commands.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "database/settings.hpp"
#include "logging/log.hpp"
#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "platform/random.hpp"
#include "services/alert_service.hpp"
#include "services/http_client.hpp"
#include "utils/time.hpp"

namespace vam::commands::certificate_commands {

namespace {
constexpr const char* kCertificateCommandsLog = "commands::certificate_commands";

constexpr const char* kProbeUrlKey = "root_ca_probe_url";
constexpr const char* kDownloadUrlKey = "root_ca_download_url";
constexpr const char* kAnchorsDirKey = "ca_certificates_dir";

// The token service's global endpoint, and where its root is published in DER form.
constexpr const char* kDefaultProbeUrl = "https://sts.amazonaws.com/";
constexpr const char* kDefaultDownloadUrl = "https://www.amazontrust.com/repository/AmazonRootCA1.cer";
constexpr const char* kDefaultAnchorsDir = "/usr/local/share/ca-certificates";

constexpr const char* kMachineStore = "Cert:\\LocalMachine\\Root";
constexpr const char* kUserStore = "Cert:\\CurrentUser\\Root";
constexpr const char* kDownloadName = "AmazonRootCA1.cer";
constexpr const char* kAnchorName = "AmazonRootCA1.crt";

constexpr std::chrono::seconds kProbeLimit{10};
constexpr std::chrono::seconds kDownloadLimit{30};
constexpr std::chrono::seconds kDownloadConnectLimit{10};
constexpr std::uint64_t kCertificateBodyCap = 1024 * 1024;

#ifdef _WIN32
constexpr const char* kStoreName = "Windows certificate store";
#else
constexpr const char* kStoreName = "system trust store";
#endif

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(first, last - first + 1));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower(std::string(a)) == lower(std::string(b));
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += "'" + item + "'";
    }
    return out;
}

std::string joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const auto& note : notes) out += (out.empty() ? "" : " | ") + note;
    return out;
}

// The detail of a failed import: its error output, else its standard output, else a plain word.
std::string failure_detail(const PowerShellOutput& output) {
    if (auto e = trimmed(output.stderr_text); !e.empty()) return e;
    if (auto o = trimmed(output.stdout_text); !o.empty()) return o;
    return "PowerShell returned a non-zero exit code without additional details.";
}

class PowerShellCertificateStore final : public platform::CertificateStore {
  public:
    Result<bool> has_trusted_root(const platform::RootCertificateMatch& match) override {
        VAM_LOG_DEBUG(kCertificateCommandsLog,
                      "[CERT] Searching for certificates matching fingerprint or subject patterns");
        VAM_TRY(PowerShellOutput output, run_powershell_blocking(store_check_script(match)));
        return read_store_check_output(output);
    }
    Status import_for_machine(const std::filesystem::path& file, std::string_view) override {
        return import_into(file, kMachineStore);
    }
    Status import_for_user(const std::filesystem::path& file, std::string_view) override {
        return import_into(file, kUserStore);
    }

  private:
    static Status import_into(const std::filesystem::path& file, const std::string& store) {
        VAM_TRY(PowerShellOutput output, run_powershell_blocking(import_script(file.string(), store)));
        if (output.exit_code == 0) return {};
        return err(failure_detail(output));
    }
};

std::unique_ptr<platform::CertificateStore> system_certificate_store(
    const RootCertificateSettings& settings) {
#ifdef _WIN32
    (void)settings;
    return make_powershell_certificate_store();
#else
    platform::PosixTrustStoreConfig config;
    config.paths = platform::default_trust_store_paths();
    config.anchors_dir = settings.anchors_dir;
    return platform::make_posix_trust_store(std::move(config));
#endif
}

platform::RootCertificateMatch root_match() {
    return {accepted_root_sha256(),
            {"*Amazon Root CA 1*", "*Starfield Services Root Certificate Authority - G2*"}};
}

// Outbound requests trust what the store check reads: OpenSSL's default file and folder, when
// they exist (a missing one would fail every request). Windows verifies against its own stores.
void trust_platform_roots(HttpRequest& request) {
#ifndef _WIN32
    const auto paths = platform::default_trust_store_paths();
    std::error_code ec;
    if (!paths.file.empty() && std::filesystem::is_regular_file(paths.file, ec)) request.ca_file = paths.file;
    if (!paths.dir.empty() && std::filesystem::is_directory(paths.dir, ec)) request.ca_dir = paths.dir;
#else
    (void)request;
#endif
}

// A folder only this run uses, under the system's temporary folder.
Result<std::filesystem::path> make_run_folder() {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) return err(platform::os_error_text(ec));
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::ostringstream name;
        name << "vam-root-ca-" << std::hex << platform::thread_random()();
        const auto folder = base / name.str();
        if (std::filesystem::create_directory(folder, ec)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
            return folder;
        }
        if (ec) return err(platform::os_error_text(ec));
    }
    return err("no free name for a temporary folder");
}

Status write_file(const std::filesystem::path& path, const std::string& bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return err(platform::os_error_text(errno ? errno : EACCES));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return err(platform::os_error_text(errno ? errno : EIO));
    return {};
}

// The certificate's bytes, refused unless the answer is a success whose fingerprint is accepted.
[[nodiscard]] awaitable<Result<std::string>> download_certificate(const RootCertificateSettings& settings) {
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Downloading certificate from: {}", settings.download_url);
    HttpRequest request;
    request.url = settings.download_url;
    request.https_only = true;
    request.timeout = kDownloadLimit;
    request.connect_timeout = kDownloadConnectLimit;
    request.max_body_bytes = kCertificateBodyCap;
    trust_platform_roots(request);
    auto response = co_await HttpClient().send_async(std::move(request));
    std::string failure;
    if (!response.ok()) {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Network error downloading certificate: {}",
                      response.error());
        failure = response.error();
    } else if (!response->is_success()) {
        failure = "HTTP " + http_status_text(response->status);
    } else {
        const std::string sha = platform::sha256_hex(response->body);
        const auto& accepted_list = accepted_root_sha256();
        const bool accepted = std::any_of(accepted_list.begin(), accepted_list.end(),
                                          [&](const std::string& s) { return iequals(s, sha); });
        if (accepted) co_return std::move(response->body);
        failure = "unexpected certificate fingerprint";
        VAM_LOG_ERROR(kCertificateCommandsLog,
                      "[CERT] Downloaded certificate has fingerprint {}, which is not accepted", sha);
    }
    co_return err("Failed to download Amazon Root CA certificate: " + failure);
}

struct InstallOutcome {
    bool machine = false;
    bool user = false;
    std::vector<std::string> notes;
};

InstallOutcome import_downloaded(platform::CertificateStore& store, const std::filesystem::path& file) {
    InstallOutcome outcome;
    VAM_LOG_INFO(kCertificateCommandsLog,
                 "[CERT] Attempting to install certificate to LocalMachine\\Root store");
    if (auto machine = install_certificate_to_store(store, file, true); machine.ok()) {
        outcome.machine = true;
        VAM_LOG_INFO(kCertificateCommandsLog,
                     "[CERT] Successfully installed certificate to LocalMachine\\Root store");
        return outcome;
    } else {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Machine store installation failed: {}",
                      machine.error());
        outcome.notes.push_back("Machine store import failed: " + machine.error());
    }
    VAM_LOG_INFO(kCertificateCommandsLog,
                 "[CERT] Attempting to install certificate to CurrentUser\\Root store");
    if (auto user = install_certificate_to_store(store, file, false); user.ok()) {
        outcome.user = true;
        VAM_LOG_INFO(kCertificateCommandsLog,
                     "[CERT] Successfully installed certificate to CurrentUser\\Root store");
        outcome.notes.push_back(
            "Certificate installed for the current user. Run the manager as administrator to install for all "
            "users.");
    } else {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Current user store installation failed: {}",
                      user.error());
        outcome.notes.push_back("Current user store import failed: " + user.error());
    }
    return outcome;
}

}  // namespace

// ---- The PowerShell runner

Result<PowerShellOutput> run_powershell_blocking(const std::string& script, std::chrono::milliseconds limit) {
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Executing PowerShell command");
    platform::ChildCommand command(
        "powershell.exe", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-ExecutionPolicy",
                           "Bypass", "-Command", script});
    command.timeout = limit;
    auto run = platform::run_child(command);
    std::string failure;
    if (!run.ok()) {
        failure = run.error();
    } else if (run->timed_out) {
        failure = "PowerShell did not finish within " + (limit.count() % 1000 == 0
                                                             ? std::to_string(limit.count() / 1000) + " s"
                                                             : std::to_string(limit.count()) + " ms");
    }
    if (!failure.empty()) {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] PowerShell command execution error: {}", failure);
        return err("PowerShell command returned an error: " + failure);
    }
    PowerShellOutput output{run->exit_code.value_or(-1), std::move(run->stdout_text),
                            std::move(run->stderr_text)};
    if (output.exit_code == 0)
        VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] PowerShell command completed successfully");
    else
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] PowerShell command failed with exit code: {}",
                      output.exit_code);
    return output;
}

[[nodiscard]] awaitable<Result<PowerShellOutput>> run_powershell_command(std::string script,
                                                                         std::chrono::milliseconds limit) {
    co_return co_await blocking(
        [script = std::move(script), limit] { return run_powershell_blocking(script, limit); });
}

std::string store_check_script(const platform::RootCertificateMatch& match) {
    // Fingerprints are compared with the SHA-256 of each certificate's raw data: the store's own
    // Thumbprint is a SHA-1 and never equals a SHA-256.
    return "& { $fingerprints = @(" + quoted_list(match.sha256) + "); $subjects = @(" +
           quoted_list(match.subject_patterns) +
           "); $sha = [System.Security.Cryptography.SHA256]::Create(); "
           "$stores = @('Cert:\\LocalMachine\\Root','Cert:\\CurrentUser\\Root'); "
           "foreach ($store in $stores) { try { $certs = Get-ChildItem $store -ErrorAction SilentlyContinue "
           "| "
           "Where-Object { $fp = [System.BitConverter]::ToString($sha.ComputeHash($_.RawData)).Replace('-', "
           "''); "
           "$match = $false; if ($fingerprints -contains $fp) { $match = $true; } "
           "foreach ($pattern in $subjects) { if ($_.Subject -like $pattern) { $match = $true; } } $match }; "
           "if ($certs) { Write-Output 'present'; return } } catch { } } Write-Output 'missing' }";
}

std::string import_script(const std::string& certificate_path, const std::string& store_path) {
    std::string path;
    for (char c : certificate_path) path += c == '\'' ? std::string("''") : std::string(1, c);
    return "& { Import-Certificate -FilePath '" + path + "' -CertStoreLocation '" + store_path +
           "' -ErrorAction Stop | Out-Null }";
}

Result<bool> read_store_check_output(const PowerShellOutput& output) {
    const std::string text = trimmed(output.stdout_text);
    if (iequals(text, "present")) {
        VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] AWS root certificate found in the {}", kStoreName);
        return true;
    }
    if (iequals(text, "missing")) {
        VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] AWS root certificate not found in the {}", kStoreName);
        return false;
    }
    if (const std::string e = trimmed(output.stderr_text); output.exit_code != 0 && !e.empty()) {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Certificate store check failed with stderr: {}", e);
        return err(e);
    }
    std::string message = "Unexpected response from PowerShell certificate check: '" + text + "'";
    VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] {}", message);
    return err(std::move(message));
}

std::unique_ptr<platform::CertificateStore> make_powershell_certificate_store() {
    return std::make_unique<PowerShellCertificateStore>();
}

// ---- The check and the installation

[[nodiscard]] awaitable<RootCertificateSettings> read_root_certificate_settings(std::shared_ptr<DbConn> db) {
    RootCertificateSettings settings{kDefaultProbeUrl, kDefaultDownloadUrl, kDefaultAnchorsDir};
    if (!db) co_return settings;
    auto stored = co_await with_db(
        std::move(db), [defaults = settings](database::Connection& c) -> Result<RootCertificateSettings> {
            RootCertificateSettings read = defaults;
            auto value_of = [&c](const char* key) -> std::string {
                auto row = database::read_setting(c, key);
                return row.ok() && *row ? trimmed((*row)->value) : std::string();
            };
            if (auto v = value_of(kProbeUrlKey); !v.empty()) read.probe_url = v;
            if (auto v = value_of(kDownloadUrlKey); !v.empty()) read.download_url = v;
            if (auto v = value_of(kAnchorsDirKey); !v.empty()) read.anchors_dir = v;
            return read;
        });
    // Without the database the built-in values serve.
    co_return stored.ok() ? std::move(stored).value() : settings;
}

Result<bool> check_certificate_store(platform::CertificateStore& store,
                                     const platform::RootCertificateMatch& match) {
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Checking the {} for AWS root certificates", kStoreName);
    return store.has_trusted_root(match);
}

[[nodiscard]] awaitable<TlsCheck> check_tls_endpoint(std::string endpoint) {
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Building HTTP client for TLS check with 10s timeout");
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Attempting TLS connection to: {}", endpoint);
    HttpRequest request;
    request.url = std::move(endpoint);
    request.timeout = kProbeLimit;
    trust_platform_roots(request);
    HttpErrorKind kind = HttpErrorKind::Other;
    auto response = co_await blocking([request = std::move(request), &kind] {
        // A client of its own: the probe shares no connection or TLS session with other requests.
        return HttpClient().send(request, &kind);
    });
    if (response.ok()) {
        const std::string status = http_status_text(response->status);
        VAM_LOG_INFO(kCertificateCommandsLog, "[CERT] TLS check successful: HTTP status {}", status);
        co_return TlsCheck{true, true, "Received HTTP " + status};
    }
    const std::string text = lower(response.error());
    bool reachable = true;
    if (text.find("certificate") != std::string::npos || text.find("schannel") != std::string::npos ||
        text.find("handshake") != std::string::npos || kind == HttpErrorKind::Tls) {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] TLS check failed with certificate/handshake error: {}",
                      response.error());
    } else if (kind == HttpErrorKind::Connect || kind == HttpErrorKind::Resolve ||
               text.find("name or service not known") != std::string::npos ||
               text.find("could not resolve") != std::string::npos) {
        reachable = false;
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] TLS check failed with network connectivity error: {}",
                      response.error());
    } else {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] TLS check failed with unknown error: {}",
                      response.error());
    }
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] TLS check results: tls_success=false, host_reachable={}",
                  reachable);
    co_return TlsCheck{false, reachable, response.error()};
}

Status install_certificate_to_store(platform::CertificateStore& store, const std::filesystem::path& file,
                                    bool machine) {
    const char* name = machine ? kMachineStore : kUserStore;
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Installing certificate to store: {}", name);
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Certificate path: {}", file.string());
    auto done =
        machine ? store.import_for_machine(file, kAnchorName) : store.import_for_user(file, kAnchorName);
    if (done.ok())
        VAM_LOG_INFO(kCertificateCommandsLog, "[CERT] Successfully installed certificate to {}", name);
    else
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Failed to install certificate to {}: {}", name,
                      done.error());
    return done;
}

[[nodiscard]] awaitable<Result<CertificateStatus>> check_aws_certificate_status(ipc::State<DbConn> db) {
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Checking AWS certificate status");
    const auto settings = co_await read_root_certificate_settings(db.ptr);
    auto store = system_certificate_store(settings);
    auto present = co_await blocking([&] { return check_certificate_store(*store, root_match()); });
    if (!present.ok()) {
        VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Failed to inspect {}: {}", kStoreName,
                      present.error());
        co_return err(std::string("Failed to inspect ") + kStoreName + ": " + present.error());
    }
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Certificate store check completed: present={}", *present);
    VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Performing TLS check to AWS STS endpoint");
    const TlsCheck tls = co_await check_tls_endpoint(settings.probe_url);
    VAM_LOG_INFO(kCertificateCommandsLog,
                 "[CERT] Certificate status check completed: certificate_present={}, tls_success={}, "
                 "host_reachable={}",
                 *present, tls.tls_success, tls.host_reachable);
    co_return CertificateStatus{*present, tls.tls_success, tls.host_reachable, tls.message,
                                format_rfc3339(std::chrono::system_clock::now())};
}

[[nodiscard]] awaitable<Result<CertificateInstallResult>> install_aws_root_certificate(
    ipc::State<DbConn> db) {
    VAM_LOG_INFO(kCertificateCommandsLog, "[CERT] Starting AWS root certificate installation");
    const auto settings = co_await read_root_certificate_settings(db.ptr);
    VAM_CO_TRY(std::string bytes, co_await download_certificate(settings));

    auto outcome = co_await blocking([&]() -> Result<InstallOutcome> {
        auto folder = make_run_folder();
        if (!folder.ok()) {
            VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Failed to write temporary certificate file: {}",
                          folder.error());
            return err("Failed to write temporary certificate file: " + folder.error());
        }
        const auto file = *folder / kDownloadName;
        VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Writing certificate to temporary file: {}",
                      file.string());
        InstallOutcome result;
        Status written = write_file(file, bytes);
        if (written.ok()) {
            VAM_LOG_DEBUG(kCertificateCommandsLog,
                          "[CERT] Certificate downloaded successfully, proceeding with installation");
            auto store = system_certificate_store(settings);
            result = import_downloaded(*store, file);
        } else {
            VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Failed to write temporary certificate file: {}",
                          written.error());
        }
        VAM_LOG_DEBUG(kCertificateCommandsLog, "[CERT] Cleaning up temporary certificate file");
        std::error_code ec;
        std::filesystem::remove_all(*folder, ec);
        if (!written.ok()) return err("Failed to write temporary certificate file: " + written.error());
        return result;
    });
    if (!outcome.ok()) co_return err(outcome.error());
    if (outcome->machine || outcome->user) {
        VAM_LOG_INFO(
            kCertificateCommandsLog,
            "[CERT] Certificate installation completed successfully: machine_store={}, user_store={}",
            outcome->machine, outcome->user);
        std::optional<std::string> message;
        if (!outcome->notes.empty()) message = joined(outcome->notes);
        co_return CertificateInstallResult{outcome->machine, outcome->user, std::move(message)};
    }
    std::string text = outcome->notes.empty() ? "Certificate installation failed for unknown reasons."
                                              : joined(outcome->notes);
    VAM_LOG_ERROR(kCertificateCommandsLog, "[CERT] Certificate installation failed: {}", text);
    co_return err(std::move(text));
}

}  // namespace vam::commands::certificate_commands
