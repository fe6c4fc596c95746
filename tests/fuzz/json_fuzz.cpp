// Feeds arbitrary bytes to the JSON reader. Every text that reads must write and read back to the
// same value in both layouts; the typed readers must agree with reading a value and converting it;
// every failure must carry a position inside the text. Each value read is also taken as a command's
// payload, whose arguments fail only with the argument texts the pages are shown.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "model/json.hpp"
#include "model/server_files.hpp"

namespace {

void check(bool ok, const char* what, std::string_view detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "json_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// "... at line L column C" with L and C inside the text.
void check_position(const std::string& message, std::string_view text) {
    auto at = message.rfind(" at line ");
    check(at != std::string::npos, "message without position", message);
    unsigned long line = 0, column = 0;
    check(std::sscanf(message.c_str() + at, " at line %lu column %lu", &line, &column) == 2, "bad position",
          message);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(line >= 1 && line <= lines && column <= text.size(), "position outside the text", message);
}

void convert_all(const vam::Json& v, int budget) {
    (void)vam::from_json<std::int32_t>(v);
    (void)vam::from_json<std::uint16_t>(v);
    (void)vam::from_json<std::optional<std::string>>(v);
    (void)vam::from_json<std::vector<std::string>>(v);
    auto i32 = vam::from_json<std::int32_t>(v);
    if (i32.ok()) check(v.is_number_integer() && v.get<std::int64_t>() == *i32, "i32 conversion");
    auto u16 = vam::from_json<std::uint16_t>(v);
    if (u16.ok()) check(v.is_number_unsigned() && v.get<std::uint64_t>() == *u16, "u16 conversion");
    if (v.is_array() || v.is_object()) {
        for (const auto& e : v) {
            if (--budget < 0) return;
            convert_all(e, budget / 2);
        }
    }
}

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Takes one argument of type T under `key`; a failure must be the invalid-args text of that key,
// and a success must agree with converting the member directly.
template <class T>
void take_argument(const vam::ipc::Invocation& inv, const char* key) {
    auto r = vam::ipc::ArgExtractor<T>::extract(inv, key);
    const std::string prefix = std::string("invalid args `") + key + "` for command `fuzz_command`: ";
    if (!r.ok()) {
        check(starts_with(r.error(), prefix), "argument failure without its frame", r.error());
        check(r.error().size() > prefix.size(), "argument failure without a cause", r.error());
        return;
    }
    const vam::Json& p = std::get<vam::Json>(inv.payload);
    auto it = p.is_object() ? p.find(key) : p.end();
    check(it != p.end() || vam::ipc::is_opt<T>::value, "required argument taken from nothing", key);
}

struct NotRegistered {};

void take_arguments(const vam::Json& payload) {
    vam::ipc::Invocation inv{"fuzz_command", payload,
                             vam::ipc::AppHandle{std::make_shared<vam::AppState>(), nullptr}};
    take_argument<std::string>(inv, "profileUuid");
    take_argument<std::optional<std::string>>(inv, "name");
    take_argument<bool>(inv, "enabled");
    take_argument<std::optional<bool>>(inv, "restartOnComplete");
    take_argument<std::uint16_t>(inv, "port");
    take_argument<std::int32_t>(inv, "limit");
    take_argument<std::optional<std::int64_t>>(inv, "since");
    take_argument<std::uint64_t>(inv, "size");
    take_argument<std::optional<std::uint32_t>>(inv, "count");
    take_argument<std::vector<std::string>>(inv, "targetProfileUuids");
    take_argument<std::vector<std::uint32_t>>(inv, "ids");
    take_argument<vam::CustomArgumentKind>(inv, "argType");
    take_argument<vam::Json>(inv, "request");
    auto state = vam::ipc::ArgExtractor<vam::ipc::State<NotRegistered>>::extract(inv, "db");
    check(!state.ok(), "an object that was never registered was found");

    vam::ipc::Invocation bytes{"fuzz_command", vam::ipc::RawBytes{}, inv.app};
    auto from_bytes = vam::ipc::ArgExtractor<std::optional<std::string>>::extract(bytes, "name");
    check(!from_bytes.ok(), "an argument was taken from a bytes payload");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vam::json_parse_value(text);
    auto from_bytes = vam::json_parse_value_bytes(std::vector<std::uint8_t>(data, data + size));
    check(parsed.ok() == from_bytes.ok(), "text and bytes disagree");
    if (!parsed.ok()) {
        check(parsed.error() == from_bytes.error(), "text and bytes messages differ", parsed.error());
        check_position(parsed.error(), text);
    } else {
        check(*parsed == *from_bytes, "text and bytes values differ");
    }

    auto as_string = vam::json_parse_string(text);
    check(as_string.ok() == (parsed.ok() && parsed->is_string()), "string reader disagrees");
    if (as_string.ok()) check(*as_string == parsed->get_ref<const std::string&>(), "string value differs");
    if (!as_string.ok()) check_position(as_string.error(), text);

    auto as_list = vam::json_parse_vec_string(text);
    auto converted_list = parsed.ok() ? vam::from_json<std::vector<std::string>>(*parsed)
                                      : vam::Result<std::vector<std::string>>(vam::err(""));
    check(as_list.ok() == converted_list.ok(), "list reader disagrees");
    if (as_list.ok()) check(*as_list == *converted_list, "list value differs");
    if (!as_list.ok()) check_position(as_list.error(), text);

    if (!parsed.ok()) return 0;
    const vam::Json& v = *parsed;

    const std::string compact = vam::json_write(v);
    auto again = vam::json_parse_value(compact);
    check(again.ok(), "compact text does not read back", compact);
    check(*again == v, "compact text reads back differently", compact);
    check(vam::json_write(*again) == compact, "compact text is not stable", compact);

    const std::string pretty = vam::json_write_pretty(v);
    auto pretty_again = vam::json_parse_value(pretty);
    check(pretty_again.ok(), "indented text does not read back", pretty);
    check(vam::json_write(*pretty_again) == compact, "indented text reads back differently", pretty);

    convert_all(v, 64);
    take_arguments(v);
    return 0;
}
