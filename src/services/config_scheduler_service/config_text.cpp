#include "services/config_scheduler_service/config_text.hpp"

#include <cstdint>

#include "utils/ini_text.hpp"

namespace vam::config_text {

namespace {

// The length of the white space code point at the start of `s`, 0 when there is none.
std::size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2) {
        const auto d = static_cast<unsigned char>(s[1]);
        return d == 0x85 || d == 0xA0 ? 2 : 0;
    }
    if (s.size() < 3) return 0;
    const auto d = static_cast<unsigned char>(s[1]), e = static_cast<unsigned char>(s[2]);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
    if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    return 0;
}

// The length of the white space code point that ends `s`, 0 when there is none.
std::size_t space_at_end(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (space_at_start(s.substr(s.size() - len)) == len) return len;
    return 0;
}

bool is_blank(std::string_view line) {
    return trim(line).empty();
}

bool is_header(std::string_view line) {
    const auto t = trim(line);
    return !t.empty() && t.front() == '[' && t.back() == ']';
}

bool is_header_of(std::string_view line, std::string_view section) {
    const auto t = trim(line);
    return t.size() == section.size() + 2 && t.front() == '[' && t.back() == ']' &&
           iequals_ascii(t.substr(1, section.size()), section);
}

// The written key of a key line of `key`, none for any other line.
std::optional<std::string_view> key_of_line(std::string_view line, std::string_view key) {
    const auto t = trim(line);
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto written = trim(t.substr(0, eq));
    if (!iequals_ascii(written, key)) return std::nullopt;
    return written;
}

std::string_view value_of_line(std::string_view line) {
    const auto t = trim(line);
    return trim(t.substr(t.find('=') + 1));
}

// Where a section's body runs: from after its first header to the next header of another section;
// a repeated header of the section restarts it.
struct Body {
    std::size_t begin = 0, end = 0;
};
std::optional<Body> find_body(const std::vector<std::string>& lines, std::string_view section) {
    std::size_t i = 0;
    while (i < lines.size() && !is_header_of(lines[i], section)) ++i;
    if (i == lines.size()) return std::nullopt;
    Body b{i + 1, i + 1};
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
        if (is_header_of(lines[j], section)) {
            b.begin = b.end = j + 1;
            continue;
        }
        if (is_header(lines[j])) break;
        b.end = j + 1;
    }
    return b;
}

// Right after the body's last line that is not blank, else the body's end.
std::size_t insertion_point(const std::vector<std::string>& lines, const Body& b) {
    for (std::size_t j = b.end; j > b.begin; --j)
        if (!is_blank(lines[j - 1])) return j;
    return b.end;
}

void append_section(std::vector<std::string>& lines, const std::string& section) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
    return utils::split_lines(utils::without_bom(text));
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view original) {
    return utils::join_in_form(lines, utils::text_form_of(original));
}

std::string_view trim(std::string_view s) {
    while (auto n = space_at_start(s)) s.remove_prefix(n);
    while (auto n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::vector<std::string> set_ini_value(std::vector<std::string> lines, const std::string& section,
                                       const std::string& key, const std::string& value) {
    const auto body = find_body(lines, section);
    if (!body) {
        append_section(lines, section);
        lines.push_back(key + "=" + value);
        return lines;
    }
    for (std::size_t j = body->begin; j < body->end; ++j)
        if (auto written = key_of_line(lines[j], key)) {
            lines[j] = std::string(*written) + "=" + value;
            return lines;
        }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertion_point(lines, *body)),
                 key + "=" + value);
    return lines;
}

std::vector<std::string> set_ini_multikey(std::vector<std::string> lines, const std::string& section,
                                          const std::string& key, const std::vector<MultikeyPair>& pairs,
                                          std::vector<std::string>* unmatched) {
    const auto body = find_body(lines, section);
    if (!body) {
        append_section(lines, section);
        for (const auto& p : pairs)
            if (!p.value.empty()) lines.push_back(key + "=" + p.value);
        return lines;
    }
    std::string written_key = key;
    for (std::size_t j = body->begin; j < body->end; ++j)
        if (auto written = key_of_line(lines[j], key)) written_key = std::string(*written);
    std::vector<bool> taken(pairs.size(), false);
    std::vector<bool> remove(lines.size(), false);
    for (std::size_t j = body->begin; j < body->end; ++j) {
        if (!key_of_line(lines[j], key)) continue;
        const auto v = value_of_line(lines[j]);
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            if (taken[p] || pairs[p].match.empty() || trim(pairs[p].match) != v) continue;
            taken[p] = true;
            if (pairs[p].value.empty())
                remove[j] = true;
            else
                lines[j] = written_key + "=" + pairs[p].value;
            break;
        }
    }
    std::vector<std::string> kept;
    Body after{0, 0};  // the body's bounds once the removed lines are gone
    for (std::size_t j = 0; j < lines.size(); ++j) {
        if (remove[j]) continue;
        if (j < body->begin) ++after.begin;
        if (j < body->end) ++after.end;
        kept.push_back(std::move(lines[j]));
    }
    std::vector<std::string> added;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (pairs[p].value.empty()) continue;
        if (pairs[p].match.empty()) {
            added.push_back(written_key + "=" + pairs[p].value);
        } else if (!taken[p]) {
            if (unmatched) unmatched->push_back(pairs[p].match);
            added.push_back(written_key + "=" + pairs[p].value);
        }
    }
    const auto at = static_cast<std::ptrdiff_t>(insertion_point(kept, after));
    kept.insert(kept.begin() + at, added.begin(), added.end());
    return kept;
}

std::vector<std::string> remove_ini_key_lines(const std::vector<std::string>& lines, std::string_view section,
                                              std::string_view key) {
    std::vector<std::string> kept;
    bool in_section = false;
    for (const auto& line : lines) {
        if (is_header(line))
            in_section = is_header_of(line, section);
        else if (in_section && key_of_line(line, key))
            continue;
        kept.push_back(line);
    }
    return kept;
}

std::optional<std::string> find_ini_value(std::string_view text, std::string_view section,
                                          std::string_view key) {
    bool in_section = false;
    for (const auto& line : split_lines(text)) {
        const auto t = trim(line);
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            in_section = t.size() >= 2 && iequals_ascii(t.substr(1, t.size() - 2), section);
            continue;
        }
        if (!in_section) continue;
        const auto eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        if (iequals_ascii(trim(t.substr(0, eq)), key)) return std::string(trim(t.substr(eq + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> get_dynamic_config_value(std::string_view text, std::string_view key) {
    for (const auto& line : split_lines(text))
        if (key_of_line(line, key)) return std::string(value_of_line(line));
    return std::nullopt;
}

std::string set_dynamic_config_value(std::string_view text, const std::string& key,
                                     const std::string& value) {
    auto lines = split_lines(text);
    bool found = false;
    for (auto& line : lines)
        if (auto written = key_of_line(line, key)) {
            line = std::string(*written) + "=" + value;
            found = true;
        }
    if (!found) lines.push_back(key + "=" + value);
    return join_lines(lines, text);
}

std::string remove_dynamic_config_key(std::string_view text, std::string_view key) {
    std::vector<std::string> kept;
    for (auto& line : split_lines(text))
        if (!key_of_line(line, key)) kept.push_back(std::move(line));
    return join_lines(kept, text);
}

}  // namespace vam::config_text
