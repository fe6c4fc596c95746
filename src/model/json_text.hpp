#pragma once
// Typed reading straight from JSON text. Stored columns, server files, pipe lines and web answers
// are read this way rather than through a parsed value, because only the text still shows where a
// fault is (" at line L column C") and whether a record's key was given twice.
//
// The text is first checked whole by the JSON reader (its syntax messages stand as they are); the
// cursor then walks the well-formed text and hands each scalar to the ordinary typed conversion.
// Positions follow one rule: a value that was read whole (a scalar) fails at its last byte, a
// container refused as a whole fails before its opening bracket, and an unexpected next byte is
// counted in.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"

namespace vam {

class JsonTextCursor {
  public:
    explicit JsonTextCursor(std::string_view text) : t_(text) {}

    // Skips blanks; false at the end of the text.
    bool skip_ws();
    unsigned char peek() const { return i_ < t_.size() ? static_cast<unsigned char>(t_[i_]) : 0; }
    void bump() { ++i_; }
    std::size_t index() const { return i_; }

    // `msg` with the position after the bytes read so far.
    Err error_here(std::string_view msg) const { return error_at(msg, i_); }
    // `msg` with the position of the next byte counted in.
    Err error_at_next(std::string_view msg) const { return error_at(msg, i_ < t_.size() ? i_ + 1 : i_); }
    // `msg` with the position after the first `consumed` bytes of the text.
    Err error_at(std::string_view msg, std::size_t consumed) const;

    // Skips blanks and the one expected punctuation byte (the text is well-formed).
    void expect(char c);
    // The next whole value, consumed. `start` receives the index of its first byte.
    Result<Json> take_value(std::size_t* start = nullptr);
    // The next value skipped without building it.
    void skip_value();
    // The string at the cursor (a key or a string value), consumed through its closing quote.
    Result<std::string> take_string();

    // Refuses the next value as not of the kind `wanted`: the type message with its position.
    Err refuse(std::string_view wanted);

    // After the outermost value: only blanks may follow.
    Status finish();

  private:
    std::size_t span_end(std::size_t from) const;

    std::string_view t_;
    std::size_t i_ = 0;
};

// The text reader of one type. Records and enumerations bring their own (RecordCodec::read_text,
// EnumCodec::read_text); every other type is read as one value and converted by its JsonCodec.
template <class T, class Enable = void>
struct TextCodec {
    static Result<T> read_text(JsonTextCursor& c) {
        if constexpr (requires { JsonCodec<T>::read_text(c); }) {
            return JsonCodec<T>::read_text(c);
        } else {
            c.skip_ws();
            std::size_t start = 0;
            unsigned char first = c.peek();
            VAM_TRY(Json v, c.take_value(&start));
            auto r = JsonCodec<T>::read(v);
            if (!r.ok()) return c.error_at(r.error(), (first == '[' || first == '{') ? start : c.index());
            return r;
        }
    }
};

template <class T>
struct TextCodec<std::optional<T>> {
    static Result<std::optional<T>> read_text(JsonTextCursor& c) {
        c.skip_ws();
        if (c.peek() == 'n') {
            c.skip_value();
            return std::optional<T>{};
        }
        VAM_TRY(T inner, TextCodec<T>::read_text(c));
        return std::optional<T>(std::move(inner));
    }
};

template <class T>
struct TextCodec<std::vector<T>> {
    static Result<std::vector<T>> read_text(JsonTextCursor& c) {
        c.skip_ws();
        if (c.peek() != '[') return c.refuse("a sequence");
        c.bump();
        std::vector<T> out;
        for (bool first = true;; first = false) {
            c.skip_ws();
            if (c.peek() == ']') break;
            if (!first) c.bump();  // the comma
            VAM_TRY(T x, TextCodec<T>::read_text(c));
            out.push_back(std::move(x));
        }
        c.bump();
        return out;
    }
};

// A key given twice keeps its later value, as for any map.
template <class V>
struct TextCodec<std::map<std::string, V>> {
    static Result<std::map<std::string, V>> read_text(JsonTextCursor& c) {
        c.skip_ws();
        if (c.peek() != '{') return c.refuse("a map");
        c.bump();
        std::map<std::string, V> out;
        for (bool first = true;; first = false) {
            c.skip_ws();
            if (c.peek() == '}') break;
            if (!first) {
                c.bump();
                c.skip_ws();
            }
            VAM_TRY(std::string key, c.take_string());
            c.expect(':');
            VAM_TRY(V x, TextCodec<V>::read_text(c));
            out.insert_or_assign(std::move(key), std::move(x));
        }
        c.bump();
        return out;
    }
};

// Reads a whole text as a T: the reader's syntax messages first, then the typed ones, each with
// its position. Records and enumerations do it in their own compiled code (read_document).
template <class T>
Result<T> json_read_text_whole(std::string_view text) {
    {
        auto parsed = json_parse_value(text);
        if (!parsed.ok()) return err(parsed.take_error());
    }
    JsonTextCursor c(text);
    VAM_TRY(T v, TextCodec<T>::read_text(c));
    VAM_TRY_VOID(c.finish());
    return v;
}

template <class T>
Result<T> json_read_text(std::string_view text) {
    if constexpr (requires { JsonCodec<T>::read_document(text); })
        return JsonCodec<T>::read_document(text);
    else
        return json_read_text_whole<T>(text);
}

}  // namespace vam
