#include "shell/native_shell_module.hpp"

#include "platform/environment.hpp"
#include "platform/loadable_module.hpp"
#include "platform/process.hpp"

namespace vam::shell {

bool display_configured() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        auto value = platform::get_env(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

std::filesystem::path window_module_path() {
    auto exe = platform::current_exe_path();
    return exe.ok() ? exe.value().parent_path() / kWindowModuleFile
                    : std::filesystem::path(kWindowModuleFile);
}

Result<std::shared_ptr<WindowShell>> load_native_shell(const std::filesystem::path& module,
                                                       const ShellCallbacks& callbacks) {
    auto entry = platform::module_symbol(module, kNativeShellEntry);
    if (!entry.ok()) return err(entry.error());
    std::shared_ptr<WindowShell> shell;
    reinterpret_cast<NativeShellEntry>(entry.value())(callbacks, shell);
    return shell;
}

}  // namespace vam::shell
