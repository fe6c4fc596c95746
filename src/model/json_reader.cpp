// The JSON text reader: a recursive descent over the bytes that builds vam::Json values directly.
// Its messages and positions are part of what the pages and the log show, so they are fixed here
// rather than left to a library:
// - a position is " at line L column C", where C counts the bytes of line L up to and including the
//   byte at which the failure was found (at the end of the text: the length of the last line);
// - a failure seen while looking at a byte that has not been consumed yet ("peek") is reported at
//   that byte; one seen after consuming bytes (an identifier, an escape, a number's end) is reported
//   at the last byte consumed;
// - numbers are unsigned 64-bit when non-negative integer literals fit, signed 64-bit when negative
//   ones fit, and 64-bit floats otherwise (a too-large integer literal too, and "-0", which has no
//   integer form); floats are rounded correctly, and one that overflows is "number out of range";
// - objects keep their keys in ascending byte order; a key given twice keeps its last value;
// - text inside strings must be valid UTF-8 and paired surrogate escapes.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <vector>
#include "utils/ini_encoding.hpp"

#include "model/json.hpp"

namespace vam {
namespace {

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Arrays and objects may nest this deep; opening one more level fails.
constexpr int kMaxDepth = 127;

// Bytes that a string copies as they are: printable ASCII except the quote and the backslash.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable kPlain;

inline int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

class Reader {
  public:
    Reader(const unsigned char* data, std::size_t size) : p_(data), n_(size) {}

    // The message of the failure, with its position.
    std::string message() const {
        // A failure at a byte counts the line feeds before that byte; one at the end of the text
        // counts them all, so that a text ending in a line feed fails on the empty last line.
        const std::size_t before = err_at_end_ ? n_ : err_at_ - 1;
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t k = 0; k < before; ++k) {
            if (p_[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        }
        const std::size_t column = err_at_end_ ? n_ - line_start : err_at_ - line_start;
        return err_msg_ + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    bool parse_value(Json& out) {
        if (!skip_ws()) return peek_fail(kEofValue);
        switch (p_[i_]) {
            case 'n':
                ++i_;
                if (!ident("ull")) return false;
                out = nullptr;
                return true;
            case 't':
                ++i_;
                if (!ident("rue")) return false;
                out = true;
                return true;
            case 'f':
                ++i_;
                if (!ident("alse")) return false;
                out = false;
                return true;
            case '-':
                ++i_;
                return parse_number(out, i_ - 1, true);
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return parse_number(out, i_, false);
            case '"': {
                ++i_;
                out = Json::value_t::string;
                return parse_string(*out.get_ptr<std::string*>());
            }
            case '[':
                return parse_array(out);
            case '{':
                return parse_object(out);
            default:
                return peek_fail(kExpectedValue);
        }
    }

    // A string where one is wanted: anything else is read whole and refused with the typed message.
    bool parse_typed_string(std::string& out) {
        if (!skip_ws()) return peek_fail(kEofValue);
        if (p_[i_] == '"') {
            ++i_;
            return parse_string(out);
        }
        return refuse_value("a string");
    }

    bool parse_typed_vec_string(std::vector<std::string>& out) {
        if (!skip_ws()) return peek_fail(kEofValue);
        if (p_[i_] != '[') return refuse_value("a sequence");
        if (!enter()) return false;
        ++i_;
        if (!skip_ws()) return peek_fail(kEofList);
        if (p_[i_] != ']') {
            for (;;) {
                out.emplace_back();
                if (!parse_typed_string(out.back())) return false;
                bool done = false;
                if (!array_separator(done)) return false;
                if (done) break;
            }
        }
        ++i_;
        leave();
        return true;
    }

    // After the value only whitespace may follow.
    bool finish() {
        if (skip_ws()) return peek_fail(kTrailingCharacters);
        return true;
    }

  private:
    // Skips whitespace; false at the end of the text.
    bool skip_ws() {
        while (i_ < n_) {
            unsigned char c = p_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
            ++i_;
        }
        return false;
    }

    // Failure at the byte that ends the first `count` bytes of the text.
    bool fail_at(const char* msg, std::size_t count) {
        err_msg_ = msg;
        err_at_ = count;
        err_at_end_ = false;
        return false;
    }
    // Failure because the text ended.
    bool fail_at_end(const char* msg) {
        err_msg_ = msg;
        err_at_ = n_;
        err_at_end_ = true;
        return false;
    }
    // Failure at the byte under the cursor (or at the end of the text).
    bool peek_fail(const char* msg) { return i_ < n_ ? fail_at(msg, i_ + 1) : fail_at_end(msg); }
    // Failure at the last byte consumed.
    bool fail(const char* msg) { return fail_at(msg, i_); }

    bool enter() {
        if (depth_ == kMaxDepth) return peek_fail(kRecursionLimit);
        ++depth_;
        return true;
    }
    void leave() { --depth_; }

    bool refuse_value(std::string_view wanted) {
        Json v;
        if (!parse_value(v)) return false;
        err_msg_ = json_invalid_type(v, wanted).text;
        err_at_ = i_;
        err_at_end_ = false;
        return false;
    }

    bool ident(const char* rest) {
        for (const char* c = rest; *c; ++c) {
            if (i_ == n_) return fail_at_end(kEofValue);
            if (p_[i_++] != static_cast<unsigned char>(*c)) return fail(kExpectedIdent);
        }
        return true;
    }

    // After an array element: `,` (then another element) or `]`. Sets `done` at `]`, which is left
    // under the cursor.
    bool array_separator(bool& done) {
        if (!skip_ws()) return peek_fail(kEofList);
        unsigned char c = p_[i_];
        if (c == ']') {
            done = true;
            return true;
        }
        if (c != ',') return peek_fail(kExpectedListCommaOrEnd);
        ++i_;
        if (!skip_ws()) return peek_fail(kEofValue);
        if (p_[i_] == ']') return peek_fail(kTrailingComma);
        done = false;
        return true;
    }

    bool parse_array(Json& out) {
        if (!enter()) return false;
        ++i_;
        if (!skip_ws()) return peek_fail(kEofList);
        const std::size_t base = values_.size();
        if (p_[i_] != ']') {
            for (;;) {
                Json v;
                if (!parse_value(v)) return false;
                values_.push_back(std::move(v));
                bool done = false;
                if (!array_separator(done)) return false;
                if (done) break;
            }
        }
        ++i_;
        leave();
        out = Json::value_t::array;
        auto& arr = *out.get_ptr<Json::array_t*>();
        arr.reserve(values_.size() - base);
        std::move(values_.begin() + static_cast<std::ptrdiff_t>(base), values_.end(),
                  std::back_inserter(arr));
        values_.resize(base);
        return true;
    }

    bool parse_object(Json& out) {
        if (!enter()) return false;
        ++i_;
        if (!skip_ws()) return peek_fail(kEofObject);
        const std::size_t base = members_.size();
        if (p_[i_] != '}') {
            for (;;) {
                // The cursor is on the first byte of the key.
                if (p_[i_] != '"') return peek_fail(kKeyMustBeString);
                ++i_;
                std::string key;
                if (!parse_string(key)) return false;
                if (!skip_ws()) return peek_fail(kEofObject);
                if (p_[i_] != ':') return peek_fail(kExpectedColon);
                ++i_;
                Json v;
                if (!parse_value(v)) return false;
                members_.emplace_back(std::move(key), std::move(v));

                if (!skip_ws()) return peek_fail(kEofObject);
                unsigned char c = p_[i_];
                if (c == '}') break;
                if (c != ',') return peek_fail(kExpectedObjectCommaOrEnd);
                ++i_;
                if (!skip_ws()) return peek_fail(kEofValue);
                if (p_[i_] == '}') return peek_fail(kTrailingComma);
            }
        }
        ++i_;
        leave();
        build_object(out, base);
        return true;
    }

    // Moves the members collected since `base` into `out`, in ascending byte order of the keys; of
    // keys given twice the last one stays.
    void build_object(Json& out, std::size_t base) {
        auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
        auto last = members_.end();
        const bool ascending = std::adjacent_find(first, last, [](const auto& a, const auto& b) {
                                   return !(a.first < b.first);
                               }) == last;
        if (!ascending) {
            std::stable_sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        out = Json::value_t::object;
        auto& obj = static_cast<Json::object_t::Container&>(*out.get_ptr<Json::object_t*>());
        obj.reserve(static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) {
            if (!ascending && std::next(it) != last && std::next(it)->first == it->first) continue;
            obj.emplace_back(std::move(it->first), std::move(it->second));
        }
        members_.resize(base);
    }

    // The cursor is just after the opening quote; on success it is just after the closing one.
    bool parse_string(std::string& out) {
        for (;;) {
            const std::size_t start = i_;
            while (i_ < n_) {
                skip_plain_words();
                if (i_ == n_) break;
                unsigned char c = p_[i_];
                if (kPlain.plain[c]) {
                    ++i_;
                } else if (c >= 0x80) {
                    if (!skip_utf8()) return false;
                } else {
                    break;
                }
            }
            out.append(reinterpret_cast<const char*>(p_ + start), i_ - start);
            if (i_ == n_) return fail_at_end(kEofString);
            unsigned char c = p_[i_++];
            if (c == '"') return true;
            if (c != '\\') return fail(kControlCharacter);
            if (!parse_escape(out)) return false;
        }
    }

    // Steps over plain bytes eight at a time while all eight are plain: a string of megabytes
    // (a whole file sent as an argument) would otherwise be looked at byte by byte.
    void skip_plain_words() {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        while (n_ - i_ >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p_ + i_, sizeof w);
            const std::uint64_t quote = w ^ (kOnes * '"');
            const std::uint64_t backslash = w ^ (kOnes * '\\');
            // A byte of 0x80 or more, one below 0x20, a quote or a backslash sets its high bit.
            const std::uint64_t stop = w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                                       ((backslash - kOnes) & ~backslash);
            if (stop & kHighs) return;
            i_ += 8;
        }
    }

    // Validates one multi-byte UTF-8 sequence under the cursor and steps over it.
    bool skip_utf8() {
        const unsigned char lead = p_[i_];
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
            if (lead == 0xE0) lo = 0xA0;  // overlong
            if (lead == 0xED) hi = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
            if (lead == 0xF0) lo = 0x90;  // overlong
            if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        } else {
            return peek_fail(kInvalidCodePoint);
        }
        if (n_ - i_ < len) {
            // Cut short by the end of the text, unless a byte before the end already breaks it.
            for (std::size_t k = 1; i_ + k < n_; ++k) {
                unsigned char c = p_[i_ + k];
                if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return peek_fail(kInvalidCodePoint);
            }
            return fail_at_end(kEofString);
        }
        if (p_[i_ + 1] < lo || p_[i_ + 1] > hi) return peek_fail(kInvalidCodePoint);
        for (std::size_t k = 2; k < len; ++k) {
            if (p_[i_ + k] < 0x80 || p_[i_ + k] > 0xBF) return peek_fail(kInvalidCodePoint);
        }
        i_ += len;
        return true;
    }

    // The cursor is just after the backslash.
    bool parse_escape(std::string& out) {
        if (i_ == n_) return fail_at_end(kEofString);
        switch (p_[i_++]) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return fail(kInvalidEscape);
        }
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(kInvalidCodePoint);  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ == n_) return fail_at_end(kEofString);
            if (p_[i_] != '\\') return peek_fail(kLoneLeadingSurrogate);
            ++i_;
            if (i_ == n_) return fail_at_end(kEofString);
            if (p_[i_] != 'u') return peek_fail(kLoneLeadingSurrogate);
            ++i_;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(kLoneLeadingSurrogate);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utils::append_utf8(out, static_cast<char32_t>(cp));
        return true;
    }

    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ == n_) return fail_at_end(kEofString);
            int h = hex_value(p_[i_]);
            if (h < 0) return peek_fail(kUnexpectedEndOfHexEscape);
            value = (value << 4) | static_cast<std::uint32_t>(h);
            ++i_;
        }
        return true;
    }

    // `start` is the first byte of the number (its "-" when negative); the cursor is on the first
    // digit.
    bool parse_number(Json& out, std::size_t start, bool negative) {
        if (i_ == n_) return fail_at_end(kEofValue);
        unsigned char c = p_[i_++];
        std::uint64_t significand = 0;
        bool is_float = false;
        bool nonzero = false;  // any digit of the significand other than 0
        std::int64_t magnitude =
            0;  // the decimal exponent of the first non-zero digit, before the exponent part
        if (c == '0') {
            if (i_ < n_ && is_digit(p_[i_])) return peek_fail(kInvalidNumber);
        } else if (c >= '1' && c <= '9') {
            nonzero = true;
            significand = c - '0';
            while (i_ < n_ && is_digit(p_[i_])) {
                unsigned d = p_[i_] - '0';
                if (!is_float && significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
                    is_float = true;
                if (!is_float) significand = significand * 10 + d;
                ++magnitude;
                ++i_;
            }
        } else {
            return fail(kInvalidNumber);
        }
        if (i_ < n_ && p_[i_] == '.') {
            ++i_;
            is_float = true;
            if (i_ == n_) return peek_fail(kEofValue);
            if (!is_digit(p_[i_])) return peek_fail(kInvalidNumber);
            std::int64_t position = 0;
            while (i_ < n_ && is_digit(p_[i_])) {
                --position;
                if (!nonzero && p_[i_] != '0') {
                    nonzero = true;
                    magnitude = position;
                }
                ++i_;
            }
        }
        std::int64_t exponent = 0;
        if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
            ++i_;
            is_float = true;
            bool exp_negative = false;
            if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) exp_negative = p_[i_++] == '-';
            if (i_ == n_) return fail_at_end(kEofValue);
            if (!is_digit(p_[i_++])) return fail(kInvalidNumber);
            exponent = p_[i_ - 1] - '0';
            while (i_ < n_ && is_digit(p_[i_])) {
                // Saturates far beyond any float's range.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (p_[i_] - '0');
                ++i_;
            }
            if (exp_negative) exponent = -exponent;
        }

        if (!is_float) {
            if (!negative) {
                out = significand;
            } else if (significand == 0) {
                out = -0.0;
            } else if (significand <=
                       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                out = static_cast<std::int64_t>(0 - significand);
            } else {
                out = -static_cast<double>(significand);
            }
            return true;
        }

        // Decide the values that no float holds before converting, so that neither a huge exponent
        // nor the converter's range report needs interpreting.
        const double zero = negative ? -0.0 : 0.0;
        if (!nonzero) {
            out = zero;
            return true;
        }
        const std::int64_t scale = magnitude + exponent;
        if (scale > 400) return fail(kNumberOutOfRange);
        if (scale < -400) {
            out = zero;
            return true;
        }
        double value = 0;
        const char* first = reinterpret_cast<const char*>(p_ + start);
        const char* last = reinterpret_cast<const char*>(p_ + i_);
        auto res = std::from_chars(first, last, value, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            if (scale > 0) return fail(kNumberOutOfRange);
            value = zero;
        } else if (res.ec != std::errc() || res.ptr != last) {
            return fail(kInvalidNumber);  // not reached: the grammar was checked above
        }
        out = value;
        return true;
    }

    const unsigned char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::string err_msg_;
    std::size_t err_at_ = 0;
    bool err_at_end_ = false;
    // Elements and members of the arrays and objects being read, shared by all nesting levels so
    // that a document reuses one buffer of each.
    std::vector<Json> values_;
    std::vector<std::pair<std::string, Json>> members_;
};

Result<Json> parse_json(const unsigned char* data, std::size_t size) {
    Reader r(data, size);
    Json v;
    if (!r.parse_value(v) || !r.finish()) return err(r.message());
    return v;
}

}  // namespace

Result<Json> json_parse_value(std::string_view text) {
    return parse_json(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

Result<Json> json_parse_value_bytes(const std::vector<std::uint8_t>& bytes) {
    return parse_json(bytes.data(), bytes.size());
}

Result<std::string> json_parse_string(std::string_view text) {
    Reader r(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string s;
    if (!r.parse_typed_string(s) || !r.finish()) return err(r.message());
    return s;
}

Result<std::vector<std::string>> json_parse_vec_string(std::string_view text) {
    Reader r(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<std::string> list;
    if (!r.parse_typed_vec_string(list) || !r.finish()) return err(r.message());
    return list;
}

}  // namespace vam
