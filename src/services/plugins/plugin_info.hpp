#pragma once
// What every plugin command reads of a server's plugin folders: the plugin's description file, the
// test whether an installation carries the plugin framework, and the plugin's library names.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "runtime/result.hpp"

namespace vam::plugins {

inline constexpr const char* kPluginInfoFile = "PluginInfo.json";

// The keys of a description file; each absent when missing or of another JSON type.
struct PluginInfoKeys {
    std::optional<std::string> full_name;
    std::optional<std::string> description;
    std::optional<std::string> version;
    std::optional<std::string> min_api_version;
};

// How reading a plugin folder's description file went.
enum class PluginInfoState { Missing, Unreadable, Invalid, Read };

struct PluginInfoFile {
    PluginInfoState state = PluginInfoState::Missing;
    PluginInfoKeys keys;  // filled only when read
};

// A number as a version text: the shortest decimal that reads back to the same 64-bit float, in
// positional notation, without a fraction when whole (2.10 gives 2.1, 1e2 gives 100).
std::string plugin_number_text(double value);
// "Version" and "MinApiVersion": a string as written, a number as plugin_number_text.
std::optional<std::string> plugin_version_value(const Json& value);
// The keys of a parsed document; a document that is no object has none.
PluginInfoKeys plugin_info_keys(const Json& document);

// Reads `folder`/PluginInfo.json (UTF-8, one JSON document, nothing but white space around it).
PluginInfoFile read_plugin_info_file(const std::filesystem::path& folder);

// Whether a plugin name from the pages may be joined into a path: one plain name.
// The refusal is "Invalid plugin name: " and the name.
Status check_plugin_name(std::string_view name);
// The same for a file name: "Invalid file name: " and the name.
Status check_plugin_file_name(std::string_view name);

// Both the loader and the framework library exist (links followed; unreadable counts as absent).
bool has_asaapi_loader(const std::filesystem::path& install_path);

// The stem of a plugin library: for a name whose lower-cased form ends with ".dll", the name with
// every trailing ".dll" and then every trailing ".DLL" removed (Mixed.Dll stays Mixed.Dll).
std::optional<std::string> dll_stem(std::string_view file_name);

// The library stems of a folder's own regular files (links followed), one at a time in listing
// order; a folder that cannot be listed yields nothing, unreadable entries are passed over.
class PluginDllWalk {
  public:
    explicit PluginDllWalk(const std::filesystem::path& folder);
    std::optional<std::string> next();

  private:
    std::filesystem::directory_iterator it_;
    bool ended_ = false;
};
inline std::optional<std::string> next_plugin_dll(PluginDllWalk& walk) {
    return walk.next();
}
// The stem that sorts first by its lower-cased form (listing order among equals); none without one.
std::optional<std::string> first_plugin_dll(const std::filesystem::path& folder);

// The lower-cased form used to sort names for the pages (full Unicode lower-casing).
std::string plugin_sort_key(std::string_view name);

// ---- The copy an install writes beside the plugin and names into place once it is whole.

// ".<plugin>.installing-<id>" (the new copy) or ".<plugin>.replaced-<id>" (the old one, moved
// aside for the swap): never a plugin, so every listing passes over it.
bool is_install_staging_name(std::string_view folder_name);

// One install's swap of a plugin folder: the new copy is written into `staging()`, then `swap_in`
// moves the old folder aside, names the new one into place and removes the old one, so a kill at
// any step leaves the old plugin or the new one, and leftovers that `remove_install_leftovers`
// understands. A clean-up leaves the names of a live swap alone.
class PluginSwap {
  public:
    PluginSwap(const std::filesystem::path& plugins_dir, std::string_view plugin);
    ~PluginSwap();
    PluginSwap(const PluginSwap&) = delete;
    PluginSwap& operator=(const PluginSwap&) = delete;
    const std::filesystem::path& staging() const { return staging_; }
    // The error text of the step that failed; the staging copy is gone either way.
    Status swap_in();
    void drop_staging();

  private:
    std::filesystem::path target_, staging_, aside_;
};
// Tidies what installs ended by a kill left in `plugins_dir`, except the names of a live swap:
// a new copy goes; an old copy moved aside goes back into place when its plugin is missing and
// goes otherwise (links go as links). The names handled.
std::vector<std::string> remove_install_leftovers(const std::filesystem::path& plugins_dir);

}  // namespace vam::plugins
