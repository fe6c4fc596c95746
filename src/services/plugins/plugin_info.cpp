#include "services/plugins/plugin_info.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>
#include <system_error>

#include "model/pipe_events.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/unicode_names.hpp"

namespace vam::plugins {

namespace fs = std::filesystem;

std::string plugin_number_text(double value) {
    // Fixed notation at the shortest round-trip precision; the longest double has 309 integer
    // digits and 1074 fraction digits.
    std::string out(1100, '\0');
    auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::optional<std::string> plugin_version_value(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return plugin_number_text(value.get<double>());
    return std::nullopt;
}

PluginInfoKeys plugin_info_keys(const Json& document) {
    PluginInfoKeys keys;
    if (!document.is_object()) return keys;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = document.find(key);
        if (it == document.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto version = [&](const char* key) -> std::optional<std::string> {
        auto it = document.find(key);
        if (it == document.end()) return std::nullopt;
        return plugin_version_value(*it);
    };
    keys.full_name = text("FullName");
    keys.description = text("Description");
    keys.version = version("Version");
    keys.min_api_version = version("MinApiVersion");
    return keys;
}

PluginInfoFile read_plugin_info_file(const fs::path& folder) {
    const fs::path file = folder / kPluginInfoFile;
    if (!utils::metadata_readable(file)) return {PluginInfoState::Missing, {}};
    auto text = utils::read_file_utf8(file);
    if (!text.ok()) return {PluginInfoState::Unreadable, {}};
    auto document = json_parse_value(*text);
    if (!document.ok()) return {PluginInfoState::Invalid, {}};
    return {PluginInfoState::Read, plugin_info_keys(*document)};
}

Status check_plugin_name(std::string_view name) {
    if (!utils::is_single_path_component(name)) return err("Invalid plugin name: " + std::string(name));
    return {};
}

Status check_plugin_file_name(std::string_view name) {
    if (!utils::is_single_path_component(name)) return err("Invalid file name: " + std::string(name));
    return {};
}

bool has_asaapi_loader(const fs::path& install_path) {
    return utils::metadata_readable(utils::win64_dir(install_path) / "AsaApiLoader.exe") &&
           utils::metadata_readable(utils::asaapi_dll_path(install_path));
}

std::optional<std::string> dll_stem(std::string_view file_name) {
    auto ends_with = [](std::string_view s, std::string_view suffix) {
        return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
    };
    std::string lower(file_name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (!ends_with(lower, ".dll")) return std::nullopt;
    while (ends_with(file_name, ".dll")) file_name.remove_suffix(4);
    while (ends_with(file_name, ".DLL")) file_name.remove_suffix(4);
    return std::string(file_name);
}

PluginDllWalk::PluginDllWalk(const fs::path& folder) {
    std::error_code ec;
    it_ = fs::directory_iterator(folder, ec);
    ended_ = static_cast<bool>(ec);
}

std::optional<std::string> PluginDllWalk::next() {
    std::error_code ec;
    while (!ended_ && it_ != fs::directory_iterator()) {
        const fs::path path = it_->path();
        std::error_code kind_ec;
        const bool file = fs::is_regular_file(path, kind_ec);
        it_.increment(ec);
        if (ec) ended_ = true;
        if (!file || kind_ec) continue;
        if (auto stem = dll_stem(platform::decode_utf8_lossy(path.filename().string()))) return stem;
    }
    ended_ = true;
    return std::nullopt;
}

std::optional<std::string> first_plugin_dll(const fs::path& folder) {
    std::optional<std::string> best;
    std::string best_key;
    PluginDllWalk walk(folder);
    while (auto stem = next_plugin_dll(walk)) {
        std::string key = plugin_sort_key(*stem);
        if (!best || key < best_key) {
            best = std::move(*stem);
            best_key = std::move(key);
        }
    }
    return best;
}

std::string plugin_sort_key(std::string_view name) {
    return utils::lower_full(name);
}

namespace {

constexpr std::string_view kNewCopyMark = ".installing-";
constexpr std::string_view kOldCopyMark = ".replaced-";

// The names of the swaps that installs of this process are making, by full path.
struct LiveSwaps {
    std::mutex m;
    std::set<std::string> paths;
};
LiveSwaps& live_swaps() {
    static LiveSwaps live;
    return live;
}

bool is_live(const fs::path& p) {
    std::lock_guard l(live_swaps().m);
    return live_swaps().paths.count(p.string()) > 0;
}

// The plugin of a staging name, when it is one with that mark: ".<plugin><mark><id>".
std::optional<std::string_view> staged_plugin(std::string_view name, std::string_view mark) {
    const auto at = name.rfind(mark);
    if (name.size() < 2 || name.front() != '.' || at == std::string_view::npos || at < 2 ||
        at + mark.size() >= name.size())
        return std::nullopt;
    return name.substr(1, at - 1);
}

std::string swap_error(const char* what, const std::error_code& ec) {
    return std::string(what) + platform::os_error_text(ec);
}

}  // namespace

bool is_install_staging_name(std::string_view name) {
    return staged_plugin(name, kNewCopyMark) || staged_plugin(name, kOldCopyMark);
}

PluginSwap::PluginSwap(const fs::path& plugins_dir, std::string_view plugin) {
    const std::string id = new_request_id();
    target_ = plugins_dir / std::string(plugin);
    staging_ = plugins_dir / ("." + std::string(plugin) + std::string(kNewCopyMark) + id);
    aside_ = plugins_dir / ("." + std::string(plugin) + std::string(kOldCopyMark) + id);
    std::lock_guard l(live_swaps().m);
    live_swaps().paths.insert(staging_.string());
    live_swaps().paths.insert(aside_.string());
}

PluginSwap::~PluginSwap() {
    std::lock_guard l(live_swaps().m);
    live_swaps().paths.erase(staging_.string());
    live_swaps().paths.erase(aside_.string());
}

void PluginSwap::drop_staging() {
    std::error_code ec;
    fs::remove_all(staging_, ec);
}

Status PluginSwap::swap_in() {
    std::error_code ec;
    // The old folder moves as it is; a link in its place moves as a link, never its target.
    const bool had_old = fs::symlink_status(target_, ec).type() != fs::file_type::not_found && !ec;
    if (had_old) {
        fs::rename(target_, aside_, ec);
        if (ec) {
            drop_staging();
            return err(swap_error("Failed to remove existing plugin: ", ec));
        }
    }
    fs::rename(staging_, target_, ec);
    if (ec) {
        const auto text = swap_error("Failed to move the new plugin into place: ", ec);
        std::error_code back;
        if (had_old) fs::rename(aside_, target_, back);
        drop_staging();
        return err(text);
    }
    if (had_old) {
        fs::remove_all(aside_, ec);
        if (ec) return err(swap_error("Failed to remove existing plugin: ", ec));
    }
    return {};
}

std::vector<std::string> remove_install_leftovers(const fs::path& plugins_dir) {
    std::vector<fs::path> new_copies, old_copies;
    std::error_code ec;
    for (fs::directory_iterator it(plugins_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_live(it->path())) continue;
        if (staged_plugin(name, kNewCopyMark)) new_copies.push_back(it->path());
        if (staged_plugin(name, kOldCopyMark)) old_copies.push_back(it->path());
    }
    std::vector<std::string> handled;
    for (const auto& p : new_copies) {
        std::error_code rec;
        fs::remove_all(p, rec);
        if (!rec) handled.push_back(p.filename().string());
    }
    for (const auto& p : old_copies) {
        const auto name = p.filename().string();
        const fs::path target = plugins_dir / std::string(*staged_plugin(name, kOldCopyMark));
        std::error_code rec;
        // Killed between the two renames of its swap: the old plugin is the whole one there is.
        if (fs::symlink_status(target, rec).type() == fs::file_type::not_found)
            fs::rename(p, target, rec);
        else
            fs::remove_all(p, rec);
        if (!rec) handled.push_back(name);
    }
    return handled;
}

}  // namespace vam::plugins
