/*
 * Moves a cursor through text taken to be well-formed JSON, so a caller can pull out or skip one
 * value at a time. The end of a value is found by a plain scan that builds nothing; taking a value
 * then hands just that slice to the full JSON reader, while skipping only moves the cursor. Errors
 * turn a byte count into a line and column.
 */
#include "model/json_text.hpp"

namespace vam {

bool JsonTextCursor::skip_ws() {
    while (i_ < t_.size()) {
        char c = t_[i_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
        ++i_;
    }
    return false;
}

Err JsonTextCursor::error_at(std::string_view msg, std::size_t consumed) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < consumed && k < t_.size(); ++k) {
        if (t_[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return err(std::string(msg) + " at line " + std::to_string(line) + " column " +
               std::to_string(consumed - line_start));
}

// Nothing is compared here, so the caller must already know which byte comes next.
void JsonTextCursor::expect(char) {
    skip_ws();
    ++i_;
}

// The index just past the value that starts at `from` (well-formed text).
std::size_t JsonTextCursor::span_end(std::size_t from) const {
    std::size_t k = from;
    const std::size_t n = t_.size();
    auto skip_string = [&] {
        ++k;  // opening quote
        while (k < n && t_[k] != '"') k += (t_[k] == '\\') ? 2 : 1;
        ++k;  // closing quote
    };
    char c = t_[k];
    if (c == '"') {
        skip_string();
    } else if (c == '[' || c == '{') {
        int depth = 0;
        while (k < n) {
            char d = t_[k];
            if (d == '"') {
                // Brackets inside strings must not change the depth: `{"a":"]"}` ends at index 9.
                skip_string();
                continue;
            }
            ++k;
            if (d == '[' || d == '{') {
                ++depth;
            } else if (d == ']' || d == '}') {
                if (--depth == 0) break;
            }
        }
    } else if (c == 't' || c == 'n') {
        k += 4;
    } else if (c == 'f') {
        k += 5;
    } else {
        while (k < n) {
            char d = t_[k];
            if ((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E')
                ++k;
            else
                break;
        }
    }
    return k;
}

Result<Json> JsonTextCursor::take_value(std::size_t* start) {
    skip_ws();
    if (start) *start = i_;
    std::size_t end = span_end(i_);
    auto v = json_parse_value(t_.substr(i_, end - i_));
    // The cursor moves past the value even when parsing it failed.
    i_ = end;
    return v;
}

void JsonTextCursor::skip_value() {
    skip_ws();
    i_ = span_end(i_);
}

Result<std::string> JsonTextCursor::take_string() {
    skip_ws();
    std::size_t end = span_end(i_);
    auto s = json_parse_string(t_.substr(i_, end - i_));
    i_ = end;
    return s;
}

Err JsonTextCursor::refuse(std::string_view wanted) {
    skip_ws();
    std::size_t start = i_;
    unsigned char first = peek();
    auto v = take_value();
    if (!v.ok()) return err(v.take_error());
    // An array or object is reported at the bytes before its opening bracket, anything else at its
    // last byte: `  [1]` gives column 2, `  12` column 4.
    return error_at(json_invalid_type(*v, wanted).text, (first == '[' || first == '{') ? start : i_);
}

Status JsonTextCursor::finish() {
    if (skip_ws()) return error_at_next("trailing characters");
    return {};
}

}  // namespace vam
