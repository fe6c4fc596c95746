#pragma once
// The text rules shared by every reader and editor of the game's INI files. Edits work on lines so
// that everything else in a file (comments, unknown keys, spacing, other sections) survives; an
// edited text keeps the file's own form (`TextForm`): its line ending, LF or CRLF (as the game and
// Windows editors write them), its UTF-8 byte-order mark, and whether its last line ends in one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record.hpp"
#include "model/requests.hpp"

namespace vam::utils {

// Unicode White_Space removed at both ends (UTF-8; invalid bytes count as text).
std::string_view trim_ws(std::string_view s);
inline bool is_blank(std::string_view s) {
    return trim_ws(s).empty();
}
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Yields a text's lines one by one: a line ends at LF (a CR right before it goes too); what
// follows the last LF is a line only when not empty, and a CR at its end stays.
class LineSplitter {
  public:
    explicit LineSplitter(std::string_view text) : rest_(text) {}
    std::optional<std::string> next_owned_segment();

  private:
    std::string_view rest_;
    bool done_ = false;
};
std::vector<std::string> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines, std::string_view eol = "\n");
// "\r\n" when the text's first line ends in CR LF, else "\n".
std::string_view line_ending_of(std::string_view text);

// What every edit of a configuration file keeps besides its lines, so that a file the game or an
// editor wrote is written back in its own form and an edit undone gives back its bytes.
struct TextForm {
    bool bom = false;             // a UTF-8 byte-order mark at its start
    std::string_view eol = "\n";  // the ending of its first line
    bool final_eol = false;       // its last line ends in a line ending
};
TextForm text_form_of(std::string_view text);
// The text without the byte-order marks at its start: what its lines are split from.
std::string_view without_bom(std::string_view text);
// The lines in that form; no lines give the empty text.
std::string join_in_form(const std::vector<std::string>& lines, const TextForm& form);

// Trimmed text non-empty, beginning with "[" and ending with "]".
bool is_header_shaped(std::string_view line);
// Trimmed text equals "[" + section + "]", ASCII letters without regard to case.
bool is_header_of(std::string_view line, std::string_view section);
// The trimmed text before the first "=" of the trimmed line; none without "=".
std::optional<std::string_view> key_of(std::string_view line);
std::string header_line(std::string_view section);
std::string key_line(std::string_view key, std::string_view value);

// The first section of that name: the index of its (last repeated) header and the index just
// past its body.
struct SectionSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};
std::optional<SectionSpan> find_section(const std::vector<std::string>& lines, std::string_view section);

// Runs of blank lines become one empty line, a header gets one empty line above it (not on the
// first line), blank lines at the end go; non-blank lines are kept exactly.
// The text's own form is kept (see above).
std::string normalize_ini_layout(std::string_view text);
// The text without the section's header, body and one blank line right above it; the text byte
// for byte when the section is absent.
std::string remove_ini_section(std::string_view text, std::string_view section);
// Sets the first line of `key` in the section (or adds the key, or the section).
std::string update_ini_content(std::string_view text, std::string_view section, std::string_view key,
                               std::string_view value);

// Each value is one line; no values removes the key.
using vam::KeyValueUpdate;
// Replaces every line of the updates' keys in the section by the new lines, placed where the
// first old one stood.
std::string update_ini_duplicate_keys(std::string_view text, std::string_view section,
                                      const std::vector<KeyValueUpdate>& updates);

// The view of an INI file given to the pages.
struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::vector<std::string>>> settings;  // first-appearance order
};
struct IniFile {
    std::string content;
    std::vector<IniSection> sections;
};
IniFile parse_ini(std::string content);

// The first CR or LF in any of the texts, so that an edit can refuse values that would write
// extra lines into the file.
bool has_line_break(std::string_view s);

}  // namespace vam::utils

template <>
struct vam::JsonCodec<vam::utils::IniFile> {
    static Json write(const utils::IniFile& f);
    static Result<utils::IniFile> read(const Json& v);
};
