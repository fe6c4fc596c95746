#include "utils/process_match.hpp"

#include <algorithm>
#include <cctype>

namespace vam::commands::server_management {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What ends a word of the command line: a blank or a quote.
bool is_word_end(char c) {
    return c == ' ' || c == '\t' || c == '"' || c == '\'';
}

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// "-as" and the id as a word of its own in `line`: one id that begins or ends another never finds
// the other's server. The ends of `line` count as word ends.
bool holds_marker_word(std::string_view line, std::string_view tracking_id) {
    constexpr std::string_view kPrefix = "-as";
    for (auto at = line.find(kPrefix); at != std::string_view::npos; at = line.find(kPrefix, at + 1)) {
        const auto id_at = at + kPrefix.size();
        if (line.compare(id_at, tracking_id.size(), tracking_id) != 0) continue;
        const auto end = id_at + tracking_id.size();
        if ((at == 0 || is_word_end(line[at - 1])) && (end == line.size() || is_word_end(line[end])))
            return true;
    }
    return false;
}

std::string comparable_path(std::string_view p) {
    std::string out = ascii_lower(p);
    for (auto& c : out)
        if (c == '\\') c = '/';
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::string joined_command_line(const ProcessInfo& p) {
    std::string out;
    for (std::size_t i = 0; i < p.cmd.size(); ++i) {
        if (i) out += ' ';
        out += p.cmd[i];
    }
    return out;
}

bool has_server_process_name(std::string_view name) {
    const auto n = ascii_lower(name);
    return contains(n, "arkascendedserver") || contains(n, "asaapi");
}

bool has_game_process_name(std::string_view name) {
    const auto n = ascii_lower(name);
    return contains(n, "shooter") || contains(n, "ark");
}

bool is_main_server_name(std::string_view name) {
    const auto n = ascii_lower(name);
    return contains(n, "arkascendedserver") || contains(n, "shootergame");
}

bool is_blank_tracking_id(std::string_view tracking_id) {
    return std::all_of(tracking_id.begin(), tracking_id.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

Status require_tracking_id(std::string_view tracking_id) {
    if (is_blank_tracking_id(tracking_id)) return err(kEmptyTrackingIdError);
    return {};
}

bool carries_tracking_marker(const ProcessInfo& p, std::string_view tracking_id) {
    // A blank id would make the bare "-as" of any managed server its marker.
    if (is_blank_tracking_id(tracking_id)) return false;
    // Looked for word by word, without joining the line: every server of every pass comes through
    // here. Only an id with a blank in it could span two words of the joined line.
    if (tracking_id.find(' ') != std::string_view::npos)
        return holds_marker_word(joined_command_line(p), tracking_id);
    return std::any_of(p.cmd.begin(), p.cmd.end(),
                       [&](const std::string& word) { return holds_marker_word(word, tracking_id); });
}

bool carries_any_marker(const ProcessInfo& p) {
    return contains(joined_command_line(p), "-as");
}

bool path_is_within(std::string_view path, std::string_view folder) {
    if (folder.empty()) return false;
    const auto f = comparable_path(folder);
    const auto p = comparable_path(path);
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
    return p.size() == f.size() || f.back() == '/' || p[f.size()] == '/';
}

bool is_server_process_of(const ProcessInfo& p, std::string_view tracking_id) {
    return has_server_process_name(p.name) && carries_tracking_marker(p, tracking_id);
}

bool is_listed_server_process(const ProcessInfo& p) {
    return has_game_process_name(p.name) && carries_any_marker(p);
}

bool is_process_info_match(const ProcessInfo& p, std::string_view tracking_id) {
    return has_game_process_name(p.name) && carries_tracking_marker(p, tracking_id);
}

bool is_after_start_candidate(const ProcessInfo& p, std::string_view tracking_id,
                              std::string_view install_path) {
    if (!has_game_process_name(p.name)) return false;
    return carries_tracking_marker(p, tracking_id) || path_is_within(p.exe.value_or(""), install_path);
}

std::optional<std::uint32_t> find_server_pid(std::string_view tracking_id, const ProcessSnapshot& snapshot) {
    for (const auto& p : snapshot.processes)
        if (is_server_process_of(p, tracking_id)) return p.pid;
    return std::nullopt;
}

ProcessSnapshot take_game_process_snapshot() {
    // Every rule needs "ark", "shooter" or "asaapi" in the name, so the rest of the table is not read.
    auto snap = platform::system_processes()->snapshot(
        [](std::string_view name) { return has_game_process_name(name) || has_server_process_name(name); });
    return snap.ok() ? std::move(snap).value() : ProcessSnapshot{};
}

bool is_server_process_running(std::string_view tracking_id) {
    return find_server_pid(tracking_id, take_game_process_snapshot()).has_value();
}

}  // namespace vam::commands::server_management
