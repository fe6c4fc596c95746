#pragma once
// The root certificate the game's online services use: whether this host trusts it (its root
// stores and a TLS probe of the services' token endpoint) and its installation from the
// certificate notice. The roots themselves are behind platform::CertificateStore; on Windows that
// is PowerShell's certificate drive, reached through run_powershell_command (support.hpp).
#include "commands/certificate_commands/support.hpp"
#include "ipc/command.hpp"
#include "model/certificates.hpp"

namespace vam::commands::certificate_commands {

[[nodiscard]] awaitable<Result<CertificateStatus>> check_aws_certificate_status(ipc::State<DbConn> db);
[[nodiscard]] awaitable<Result<CertificateInstallResult>> install_aws_root_certificate(ipc::State<DbConn> db);

}  // namespace vam::commands::certificate_commands
