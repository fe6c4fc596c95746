#pragma once
// The shell's own operations (names beginning with "plugin:"): window control, dialogs, opening an
// address, the clipboard. They never reach the command router.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ipc/router.hpp"

namespace vam::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

bool is_plugin_command(std::string_view name);

class ShellPlugins {
  public:
    using Handler = std::function<void(ipc::Invocation, ipc::ReplyHandle)>;

    // `name` is the whole name the page calls, "plugin:" included.
    void add(std::string name, Handler handler);

    // Like the router: false when no operation has that name (the caller then answers
    // "Command <name> not found"), else the handler replies.
    bool handle(ipc::Invocation inv, ipc::ReplyHandle reply) const;

  private:
    mutable std::mutex m_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace vam::shell
