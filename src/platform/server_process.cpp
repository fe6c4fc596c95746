#include "platform/server_process.hpp"

#include <cctype>
#include <charconv>

namespace vam::platform {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// One token of the start line: a double-quoted text (quotes dropped) or a run of non-blanks.
std::string take_token(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    std::string out;
    if (pos < line.size() && line[pos] == '"') {
        const auto close = line.find('"', pos + 1);
        const auto end = close == std::string_view::npos ? line.size() : close;
        out = std::string(line.substr(pos + 1, end - pos - 1));
        pos = close == std::string_view::npos ? line.size() : close + 1;
        return out;
    }
    while (pos < line.size() && !is_blank(line[pos])) out.push_back(line[pos++]);
    return out;
}

}  // namespace

PriorityClass priority_class_from_text(std::string_view text) {
    const auto v = ascii_lower(text);
    if (v == "low") return PriorityClass::Idle;
    if (v == "belownormal" || v == "below normal") return PriorityClass::BelowNormal;
    if (v == "abovenormal" || v == "above normal") return PriorityClass::AboveNormal;
    if (v == "high") return PriorityClass::High;
    return PriorityClass::Normal;
}

int nice_value(PriorityClass c) {
    switch (c) {
        case PriorityClass::Idle:
            return 19;
        case PriorityClass::BelowNormal:
            return 10;
        case PriorityClass::Normal:
            return 0;
        case PriorityClass::AboveNormal:
            return -5;
        case PriorityClass::High:
            return -10;
    }
    return 0;
}

std::vector<std::string> split_command_line(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < text.size() && (quoted || !is_blank(text[i]))) {
            if (text[i] == '\\') {
                std::size_t n = 0;
                while (i < text.size() && text[i] == '\\') ++n, ++i;
                if (i < text.size() && text[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (text[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg.push_back(text[i++]);
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

Result<LaunchLine> read_launch_line(std::string_view script_text) {
    std::size_t pos = 0;
    while (pos <= script_text.size()) {
        const auto nl = script_text.find('\n', pos);
        std::string_view raw =
            script_text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? script_text.size() + 1 : nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        // The batch reader turns "%%" into "%" before the command sees the line.
        std::string line;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            line.push_back(raw[i]);
            if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') ++i;
        }
        std::size_t at = 0;
        while (at < line.size() && (is_blank(line[at]) || line[at] == '@')) ++at;
        if (ascii_lower(line.substr(at, 5)) != "start" || (at + 5 < line.size() && !is_blank(line[at + 5])))
            continue;
        at += 5;

        LaunchLine out;
        std::size_t peek = at;
        while (peek < line.size() && is_blank(line[peek])) ++peek;
        // `start` takes its first quoted text as the window title.
        if (peek < line.size() && line[peek] == '"') out.title = take_token(line, at);
        for (;;) {
            while (at < line.size() && is_blank(line[at])) ++at;
            const bool quoted = at < line.size() && line[at] == '"';
            std::string tok = take_token(line, at);
            if (tok.empty()) return err("The start line of the launch script names no program");
            // A quoted text is never a switch: POSIX paths begin with a slash too.
            if (quoted || tok[0] != '/') {
                out.program = tok;
                break;
            }
            const auto sw = ascii_lower(tok.substr(1));
            if (sw == "affinity") {
                const auto mask = take_token(line, at);
                std::uint64_t v = 0;
                auto [end, ec] = std::from_chars(mask.data(), mask.data() + mask.size(), v, 16);
                if (ec != std::errc() || end != mask.data() + mask.size() || mask.empty())
                    return err("Invalid /affinity mask in the launch script: " + mask);
                out.affinity_mask = v;
            } else if (sw == "d" || sw == "node") {
                (void)take_token(line, at);
            } else if (sw == "low" || sw == "belownormal" || sw == "normal" || sw == "abovenormal" ||
                       sw == "high" || sw == "realtime") {
                out.priority = sw == "realtime" ? PriorityClass::High : priority_class_from_text(sw);
            }
            // Window switches (/min, /max, /b, /wait ...) have no meaning here.
        }
        out.args = split_command_line(std::string_view(line).substr(at));
        return out;
    }
    return err("The launch script has no start line");
}

}  // namespace vam::platform
