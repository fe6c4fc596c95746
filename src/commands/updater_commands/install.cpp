#include "commands/updater_commands/install.hpp"

#include "platform/process.hpp"
#include "services/http_client.hpp"
#include "shell/native_shell_module.hpp"

namespace vam::commands::updater_commands {

Result<shell::updater::InstallTargets> running_install_targets() {
    auto exe = platform::current_exe_path();
    if (!exe) return err("the installed executable is unknown: " + exe.error());
    return shell::updater::InstallTargets{*exe, exe->parent_path() / shell::kWindowModuleFile};
}

void remove_files_replaced_by_update() {
    if (auto targets = running_install_targets()) shell::updater::remove_replaced_files(*targets);
}

shell::updater::Fetch https_update_fetch() {
    return [](const shell::updater::FetchRequest& r) -> Result<shell::updater::FetchResponse> {
        HttpRequest request;
        request.url = r.url;
        request.connect_timeout = r.connect_timeout;
        request.timeout = r.timeout;
        request.max_body_bytes = r.max_bytes;
        request.body_file = r.body_file;
        request.https_only = true;
        const HttpClient http;
        VAM_TRY(auto response, http.send(request));
        return shell::updater::FetchResponse{response.status, std::move(response.body)};
    };
}

}  // namespace vam::commands::updater_commands
