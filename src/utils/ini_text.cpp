/*
 * Edits and parses INI text held in memory; no function here opens a file. An edit records the
 * text's form, splits it into lines without the byte-order mark, changes the line list, and passes
 * it through normalize_lines, which tidies the blank lines and joins them again in the recorded
 * form. Parsing is a separate path that builds sections and settings for display, and the JSON
 * codec at the end carries that view in and out. Header, key and blank-line tests go through
 * trim_ws, so surrounding white space does not decide a match. The functions share no state.
 */
#include "utils/ini_text.hpp"

#include <cstdio>

namespace vam::utils {

namespace {

// Includes CR (0x0D), so a CR left at the end of a last line is ignored when the line is tested as
// a header, a key or blank.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of a well-formed sequence of `len` bytes at s[i], or nothing.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    // The caller must pass i < s.size(). `len` is set only on success. For the bytes C2 A0 the
    // lead gives 0x02, and (0x02 << 6) | 0x20 = 0xA0, the no-break space, with len 2.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07;
    } else {
        // A continuation byte or a byte from 0xF8 up cannot start a sequence, so the trimming
        // loops stop there and keep it as text.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + n > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    len = n;
    return cp;
}

// Works on the byte alone, without the locale: bytes of multi-byte characters pass unchanged and
// therefore have to match exactly.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim_ws(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        auto cp = decode_at(s, begin, len);
        // Trimming goes by whole code points. Testing single bytes would take a lone 0xA0 for a
        // space, or cut a character that merely ends in that byte.
        if (!cp || !is_white_space(*cp)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last sequence (at most 4 bytes).
        std::size_t start = end - 1;
        // Continuation bytes have the form 10xxxxxx, so this walks back to the lead byte. For E3
        // 80 80 (U+3000) it takes two steps, and decoding there gives len 3, which ends exactly at
        // `end`.
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len = 0;
        auto cp = decode_at(s, start, len);
        // The decoded sequence must reach `end`. With a space followed by a stray 0x80, the walk
        // lands on the space, whose length 1 falls short of `end`; the stray byte is text, so both
        // stay.
        if (!cp || start + len != end || !is_white_space(*cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// `rest_` is a view, so the text given to the constructor must outlive the splitter; the returned
// strings are copies. "a\r\n\nb" yields "a", "" and "b", while "a\n" yields just "a".
std::optional<std::string> LineSplitter::next_owned_segment() {
    if (done_) return std::nullopt;
    const auto lf = rest_.find('\n');
    if (lf == std::string_view::npos) {
        // The last piece is not taken off `rest_`, so without this flag each further call would
        // return it again.
        done_ = true;
        if (rest_.empty()) return std::nullopt;
        return std::string(rest_);
    }
    std::string_view line = rest_.substr(0, lf);
    rest_.remove_prefix(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    LineSplitter splitter(text);
    while (auto line = splitter.next_owned_segment()) out.push_back(std::move(*line));
    return out;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view eol) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += eol;
        out += lines[i];
    }
    return out;
}

// Returns a view of a literal, not of `text`, so a TextForm stays valid after the text is gone. A
// text without LF gets "\n"; the lf > 0 test keeps a leading LF from reading before the start.
std::string_view line_ending_of(std::string_view text) {
    const auto lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}

// A mark is not white space to trim_ws, so a first header behind one would not be recognised.
// Repeated marks are all taken off; join_in_form writes back a single one.
std::string_view without_bom(std::string_view text) {
    while (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    return text;
}

TextForm text_form_of(std::string_view text) {
    const auto body = without_bom(text);
    // The ending is read from the body, so the mark has no part in it. For a mark followed by
    // "[A]\r\nx=1" the form is {true, "\r\n", false}.
    return {body.size() != text.size(), line_ending_of(body), !body.empty() && body.back() == '\n'};
}

std::string join_in_form(const std::vector<std::string>& lines, const TextForm& form) {
    if (lines.empty()) return {};
    std::string out = form.bom ? std::string(kUtf8Bom) : std::string();
    out += join_lines(lines, form.eol);
    if (form.final_eol) out += form.eol;
    return out;
}

// A lone "[" fails because its last character is not "]", so a line that passes has at least two
// characters.
bool is_header_shaped(std::string_view line) {
    const auto t = trim_ws(line);
    return !t.empty() && t.front() == '[' && t.back() == ']';
}

bool is_header_of(std::string_view line, std::string_view section) {
    const auto t = trim_ws(line);
    // The length test comes first: it guarantees two characters for front() and back(), and makes
    // the substr below cover exactly the name. White space inside the brackets counts, so "[ A ]"
    // is not a header of "A".
    if (t.size() != section.size() + 2 || t.front() != '[' || t.back() != ']') return false;
    return eq_ignore_ascii_case(t.substr(1, section.size()), section);
}

// A commented line such as ";k=1" gives the key ";k", which does not match "k", so edits leave it
// alone. "=1" gives an empty key, not none.
std::optional<std::string_view> key_of(std::string_view line) {
    const auto t = trim_ws(line);
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trim_ws(t.substr(0, eq));
}

std::string header_line(std::string_view section) {
    return "[" + std::string(section) + "]";
}

std::string key_line(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value);
}

std::optional<SectionSpan> find_section(const std::vector<std::string>& lines, std::string_view section) {
    std::optional<SectionSpan> span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_header_of(lines[i], section)) {
            // Until a different header appears, a repeated header of the same name restarts the
            // span, and the end defaults to the end of the text for a last section.
            span = SectionSpan{i, lines.size()};
            continue;
        }
        if (span && is_header_shaped(lines[i])) {
            span->end = i;
            return span;
        }
    }
    return span;
}

namespace {

// Turns "[A]", "x=1", "[B]", "", "" into "[A]", "x=1", "", "[B]". Lines of white space alone are
// written as empty ones.
std::string normalize_lines(const std::vector<std::string>& lines, const TextForm& form) {
    std::vector<std::string> out;
    bool last_blank = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (is_blank(line)) {
            if (!last_blank) out.emplace_back();
            last_blank = true;
            continue;
        }
        // The header's own blank line is added only when none was just written; otherwise each
        // edit would widen the gap.
        if (i != 0 && is_header_shaped(line) && !last_blank) out.emplace_back();
        out.push_back(line);
        last_blank = false;
    }
    while (!out.empty() && is_blank(out.back())) out.pop_back();
    return join_in_form(out, form);
}

}  // namespace

std::string normalize_ini_layout(std::string_view text) {
    return normalize_lines(split_lines(without_bom(text)), text_form_of(text));
}

std::string remove_ini_section(std::string_view text, std::string_view section) {
    auto lines = split_lines(without_bom(text));
    if (lines.empty()) return std::string(text);
    const auto span = find_section(lines, section);
    if (!span) return std::string(text);
    std::size_t first = span->start;
    // Example: in "[A]", "x=1", "", "[B]", "y=2", "[C]" the span of B is 3 to 5, and `first` steps
    // back to 2. What remains is "[A]", "x=1", "[C]", and normalize_lines puts the blank line
    // above "[C]" back.
    if (first > 0 && is_blank(lines[first - 1])) --first;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                lines.begin() + static_cast<std::ptrdiff_t>(span->end));
    return normalize_lines(lines, text_form_of(text));
}

std::string update_ini_content(std::string_view text, std::string_view section, std::string_view key,
                               std::string_view value) {
    // The form has to come from the original text, since the split lines no longer carry the mark
    // or the endings.
    const TextForm form = text_form_of(text);
    auto lines = split_lines(without_bom(text));
    // Handled apart because lines.back() below needs at least one line.
    if (lines.empty()) {
        lines = {header_line(section), key_line(key, value)};
        return normalize_lines(lines, form);
    }
    std::optional<std::size_t> start;
    std::size_t end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_header_of(lines[i], section)) {
            // A header repeated directly moves the start, so a new key goes under the last one,
            // while keys beneath the earlier one have already been searched.
            start = i;
            continue;
        }
        if (!start) continue;
        if (is_header_shaped(lines[i])) {
            end = i;
            break;
        }
        const auto k = key_of(lines[i]);
        if (k && eq_ignore_ascii_case(*k, key)) {
            // Writes the key in the caller's spelling and returns at once, so later lines of the
            // same key keep their values.
            lines[i] = key_line(key, value);
            return normalize_lines(lines, form);
        }
    }
    if (!start) {
        if (!lines.back().empty()) lines.emplace_back();
        lines.push_back(header_line(section));
        lines.push_back(key_line(key, value));
    } else {
        // The new key goes after the last non-blank line, above the blank lines that separate the
        // next section. For "[A]", "x=1", "", "[B]" `at` becomes 2; with an empty body it stays
        // just under the header.
        std::size_t at = *start + 1;
        for (std::size_t i = *start + 1; i < end; ++i)
            if (!is_blank(lines[i])) at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key_line(key, value));
    }
    return normalize_lines(lines, form);
}

std::string update_ini_duplicate_keys(std::string_view text, std::string_view section,
                                      const std::vector<KeyValueUpdate>& updates) {
    auto lines = split_lines(without_bom(text));
    auto span = find_section(lines, section);
    if (!span) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header_line(section));
        // The header just added is the last line, so the span has an empty body and the steps
        // below need no special case.
        span = SectionSpan{lines.size() - 1, lines.size()};
    }
    std::vector<std::string> remaining;
    std::optional<std::size_t> first_removed;
    for (std::size_t i = span->start + 1; i < span->end; ++i) {
        const auto k = key_of(lines[i]);
        bool removed = false;
        if (k)
            for (const auto& u : updates)
                if (eq_ignore_ascii_case(*k, u.key)) removed = true;
        if (removed) {
            // The position is counted in `remaining`, not in `lines`, because the new lines are
            // inserted there. With the body a=1, k=1, b=2, k=2 and the new values 7 and 8 for k,
            // it is 1, and the result is a=1, k=7, k=8, b=2.
            if (!first_removed) first_removed = remaining.size();
        } else {
            remaining.push_back(lines[i]);
        }
    }
    // The lines of all updates form one block, in the order of the updates and their values, even
    // when the old keys stood apart.
    std::vector<std::string> fresh;
    for (const auto& u : updates)
        for (const auto& v : u.values) fresh.push_back(key_line(u.key, v));

    std::size_t at = 0;
    if (first_removed) {
        at = *first_removed;
    } else {
        bool any = false;
        for (std::size_t i = 0; i < remaining.size(); ++i)
            if (!is_blank(remaining[i])) at = i + 1, any = true;
        if (!any) at = remaining.size();
    }
    remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());

    // Rebuilds the text from the part up to and including the header, the new body, and everything
    // from span->end on.
    std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(span->start + 1));
    out.insert(out.end(), remaining.begin(), remaining.end());
    out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(span->end), lines.end());
    return normalize_lines(out, text_form_of(text));
}

IniFile parse_ini(std::string content) {
    IniFile file;
    std::optional<IniSection> current;
    // Ends the open section. One whose name was seen before, ignoring ASCII case, is merged into
    // the first, which keeps its spelling and place; its values are appended after the earlier
    // ones.
    auto close = [&] {
        if (!current) return;
        for (auto& existing : file.sections) {
            if (!eq_ignore_ascii_case(existing.name, current->name)) continue;
            for (auto& [k, values] : current->settings) {
                bool merged = false;
                for (auto& [ek, evalues] : existing.settings) {
                    // Keys are compared exactly here, so "Key" and "key" stay separate entries
                    // although their sections would merge.
                    if (ek != k) continue;
                    evalues.insert(evalues.end(), values.begin(), values.end());
                    merged = true;
                    break;
                }
                if (!merged) existing.settings.emplace_back(k, std::move(values));
            }
            current.reset();
            return;
        }
        file.sections.push_back(std::move(*current));
        current.reset();
    };
    LineSplitter splitter(content);
    while (auto raw = splitter.next_owned_segment()) {
        const auto line = trim_ws(*raw);
        // The empty test also guards front() and back() in this and the next condition.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            close();
            current = IniSection{std::string(line.substr(1, line.size() - 2)), {}};
            continue;
        }
        const auto eq = line.find('=');
        // Settings before the first header belong to no section and are left out of the view; they
        // remain in `content`.
        if (!current || eq == std::string_view::npos) continue;
        const std::string key(trim_ws(line.substr(0, eq)));
        // Cuts at the first "=", so "a=b=c" gives key "a" and value "b=c".
        std::string value(trim_ws(line.substr(eq + 1)));
        bool found = false;
        for (auto& [k, values] : current->settings) {
            if (k != key) continue;
            values.push_back(std::move(value));
            found = true;
            break;
        }
        if (!found) current->settings.emplace_back(key, std::vector<std::string>{std::move(value)});
    }
    // No header follows the last section, so it has to be closed here.
    close();
    // Moved only now because the splitter reads from `content` during the loop.
    file.content = std::move(content);
    return file;
}

// A lone CR counts too, although LineSplitter ends a line only at LF.
bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace vam::utils

namespace vam {

// Each key maps to a list even when it has one value, so the reader expects a single shape.
Json JsonCodec<utils::IniFile>::write(const utils::IniFile& f) {
    Json sections = Json::array();
    for (const auto& s : f.sections) {
        Json settings = Json::object();
        for (const auto& [k, values] : s.settings) settings[k] = values;
        sections.push_back(Json{{"name", s.name}, {"settings", std::move(settings)}});
    }
    return Json{{"content", f.content}, {"sections", std::move(sections)}};
}

// Takes `content` and `sections` as given and does not compare them with each other.
Result<utils::IniFile> JsonCodec<utils::IniFile>::read(const Json& v) {
    if (!v.is_object()) return json_invalid_type(v, "struct IniFile");
    utils::IniFile f;
    auto content = v.find("content");
    if (content == v.end()) return err("missing field `content`");
    VAM_TRY(f.content, JsonCodec<std::string>::read(*content));
    auto sections = v.find("sections");
    if (sections == v.end()) return err("missing field `sections`");
    if (!sections->is_array()) return json_invalid_type(*sections, "a sequence");
    for (const auto& s : *sections) {
        utils::IniSection section;
        // An entry lacking either member is reported as a wrong type; the check must precede the
        // lookups by name below.
        if (!s.is_object() || !s.contains("name") || !s.contains("settings"))
            return json_invalid_type(s, "struct IniSection");
        VAM_TRY(section.name, JsonCodec<std::string>::read(s["name"]));
        const auto& settings = s["settings"];
        if (!settings.is_object()) return json_invalid_type(settings, "a map");
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            VAM_TRY(auto values, JsonCodec<std::vector<std::string>>::read(it.value()));
            section.settings.emplace_back(it.key(), std::move(values));
        }
        f.sections.push_back(std::move(section));
    }
    return f;
}

}  // namespace vam
