#pragma once
// The shell's application operations that answer from the application context alone: the
// version, name and identifier the pages show.
#include "shell/app_context.hpp"
#include "shell/plugins.hpp"

namespace vam::shell {

// "plugin:app|version", "plugin:app|name" and "plugin:app|identifier".
void add_app_operations(ShellPlugins& plugins, const ApplicationContext& context);

// Event names a page may send: letters, digits and "_-:/", at most 128 characters.
bool is_page_event_name(std::string_view name);

// "plugin:event|emit": a page's event with `event` and `payload`, pushed to every /events stream.
void add_event_operations(ShellPlugins& plugins);

}  // namespace vam::shell
