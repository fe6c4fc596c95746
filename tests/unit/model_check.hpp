#pragma once
// Checks of a record through its description. The per-type part is a small probe (reader and
// writer behind plain function pointers, the field list as data); every check itself is ordinary
// code in model_check.cpp, compiled once for all records.
#include <string>
#include <string_view>
#include <vector>

#include "model/json_append.hpp"
#include "model/record.hpp"

namespace vam::test {

struct RecordProbe {
    std::string name;
    std::vector<FieldInfo> fields;
    // The record read from a parsed value or from text and written back compactly, or "error: "
    // and the failure text.
    std::string (*from_value)(const Json&);
    std::string (*from_text)(std::string_view);
    // Read from the value, written, and read back from the written value and from its text: the
    // records read back equal the first.
    bool (*round_trip)(const Json&);
};

// Replies are written straight to text (json_write_typed); it must give the value model's text.
template <class T>
std::string probe_from_value(const Json& v) {
    auto r = JsonCodec<T>::read(v);
    if (!r.ok()) return "error: " + r.error();
    std::string written = json_write(JsonCodec<T>::write(*r));
    std::string direct = json_write_typed(*r);
    return direct == written ? written : "direct text " + direct + " differs from " + written;
}

template <class T>
std::string probe_from_text(std::string_view text) {
    auto r = json_read_text<T>(text);
    return r.ok() ? json_write(JsonCodec<T>::write(*r)) : "error: " + r.error();
}

template <class T>
bool probe_round_trip(const Json& v) {
    auto r = JsonCodec<T>::read(v);
    if (!r.ok()) return false;
    Json written = JsonCodec<T>::write(*r);
    auto back = JsonCodec<T>::read(written);
    auto back_text = json_read_text<T>(json_write(written));
    return back.ok() && back_text.ok() && *back == *r && *back_text == *r;
}

template <class T>
RecordProbe probe() {
    return {RecordInfo<T>::name, JsonCodec<T>::field_info(), &probe_from_value<T>, &probe_from_text<T>,
            &probe_round_trip<T>};
}

// A record's name and the way to make its probe: listing every record this way builds none of
// their descriptions, so a test process pays only for the probe it runs.
struct RecordEntry {
    const char* name;
    RecordProbe (*make)();
};

template <class... T>
std::vector<RecordEntry> record_entries(RecordList<T...>) {
    return {RecordEntry{RecordInfo<T>::name, &probe<T>}...};
}

// The kinds of the fields in order: r required, o optional, O optional that the array form may
// leave off at its end, d defaulted.
std::string kind_list(const RecordProbe& p);

// A fixture in the record's exact written shape: read and written back unchanged from a value and
// from text, in object and array form; then every field kind's rules, the array lengths, the
// record's name in its messages and duplicate keys, each against this record. A record that reads
// some key under another name than it writes it is given in `read_shape` too.
void check_record(const RecordProbe& p, const std::string& fixture, const std::string& read_shape = "");

}  // namespace vam::test
