#pragma once
// The shell's own operations (names beginning with "plugin:"): window control, dialogs, opening an
// address, the clipboard. They never reach the command router, and each call is checked against the
// calling window's permission set before anything runs.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ipc/router.hpp"

namespace vam::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

bool is_plugin_command(std::string_view name);

// The text a refused call rejects with.
std::string plugin_not_allowed(std::string_view operation, std::string_view window_label);

class ShellPlugins {
  public:
    using Handler = std::function<void(ipc::Invocation, ipc::ReplyHandle)>;
    // Whether a page in window `label` may call `operation`; the build's permission set by default.
    using Permission = std::function<bool(std::string_view label, std::string_view operation)>;

    ShellPlugins();
    explicit ShellPlugins(Permission permitted);

    // `name` is the whole name the page calls, "plugin:" included.
    void add(std::string name, Handler handler);

    // Like the router: false when no operation has that name (the caller then answers
    // "Command <name> not found"), else the handler replies. An operation outside the permission
    // set of `window_label` is refused with plugin_not_allowed() whether or not it exists. Every
    // page is served to the one window, so calls come from "main" unless said otherwise.
    bool handle(ipc::Invocation inv, ipc::ReplyHandle reply, std::string_view window_label = "main") const;

  private:
    Permission permitted_;
    mutable std::mutex m_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace vam::shell
