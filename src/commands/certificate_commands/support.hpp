#pragma once
// The parts of the root certificate commands: the PowerShell runner and the Windows store behind
// it, the settings both commands read, the store check, the TLS probe and the import.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "platform/certificate_store.hpp"
#include "runtime/asio.hpp"

namespace vam::commands::certificate_commands {

// ---- The PowerShell runner

// What a finished PowerShell run wrote; the callers decode and trim it.
struct PowerShellOutput {
    int exit_code = 0;  // -1 when a signal ended it
    std::string stdout_text;
    std::string stderr_text;
};

inline constexpr std::chrono::milliseconds kPowerShellLimit{std::chrono::seconds(60)};

// Runs `script` as the one -Command argument of a hidden, non-interactive "powershell.exe" found on
// PATH, with no shell between. A run longer than `limit` is killed and fails. A non-zero exit code
// is no error here.
Result<PowerShellOutput> run_powershell_blocking(const std::string& script,
                                                 std::chrono::milliseconds limit = kPowerShellLimit);
[[nodiscard]] awaitable<Result<PowerShellOutput>> run_powershell_command(
    std::string script, std::chrono::milliseconds limit = kPowerShellLimit);

// The Windows scripts: the store check (prints "present" or "missing") and the import of a file.
std::string store_check_script(const platform::RootCertificateMatch& match);
std::string import_script(const std::string& certificate_path, const std::string& store_path);
// The store check's verdict from what its script wrote.
Result<bool> read_store_check_output(const PowerShellOutput& output);
// The Windows roots through PowerShell: "Cert:\LocalMachine\Root" then "Cert:\CurrentUser\Root".
std::unique_ptr<platform::CertificateStore> make_powershell_certificate_store();

// ---- The check and the installation

// The SHA-256 (upper-case hex of the DER form) of every root the installation accepts and the
// store check looks for. Built into the program: no setting or command changes it, since what it
// admits becomes a trusted root of the machine. A test build adds the root it made in its build
// folder.
const std::vector<std::string>& accepted_root_sha256();

// The values both read from the settings; each has a built-in default. The download address may
// be a setting: the fingerprint decides what is installed.
struct RootCertificateSettings {
    std::string probe_url;
    std::string download_url;
    std::filesystem::path anchors_dir;  // POSIX: where the machine import writes
};
[[nodiscard]] awaitable<RootCertificateSettings> read_root_certificate_settings(std::shared_ptr<DbConn> db);

struct TlsCheck {
    bool tls_success = false;
    bool host_reachable = false;
    std::string message;
};

// Whether a matching root is trusted. Blocks.
Result<bool> check_certificate_store(platform::CertificateStore& store,
                                     const platform::RootCertificateMatch& match);
// A GET of `endpoint` (10 s) verified against the platform's roots; every failure is in the answer.
[[nodiscard]] awaitable<TlsCheck> check_tls_endpoint(std::string endpoint);
// Imports `file` for every account (`machine`) or for this one. Blocks.
Status install_certificate_to_store(platform::CertificateStore& store, const std::filesystem::path& file,
                                    bool machine);

}  // namespace vam::commands::certificate_commands
