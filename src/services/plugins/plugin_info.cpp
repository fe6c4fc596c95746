#include "services/plugins/plugin_info.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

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

}  // namespace vam::plugins
