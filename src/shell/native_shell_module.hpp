#pragma once
// The native window (GTK, WebKit and the tray) is a module beside the program, loaded only when a
// display is configured: a process without one never maps the toolkit and its browser engine, which
// are most of an idle process's memory.
#include <filesystem>
#include <memory>

#include "runtime/result.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

inline constexpr const char* kWindowModuleFile = "velkor-ark-manager-window.so";

// The module's one entry point: sets `out` to a native shell, or leaves it empty when no display
// can be opened. Called on the main thread.
inline constexpr const char* kNativeShellEntry = "vam_make_native_shell";
using NativeShellEntry = void (*)(const ShellCallbacks& callbacks, std::shared_ptr<WindowShell>& out);

// DISPLAY or WAYLAND_DISPLAY names a display.
bool display_configured();

// The module beside the running program.
std::filesystem::path window_module_path();

// Loads `module` and asks it for a native shell: none when it cannot open the display; an error
// when the module cannot be loaded or has no entry point. A loaded module stays loaded (the
// toolkit cannot be unloaded).
Result<std::shared_ptr<WindowShell>> load_native_shell(const std::filesystem::path& module,
                                                       const ShellCallbacks& callbacks);

}  // namespace vam::shell
