// The text of crash-stack files as the pages show it, and the plain names that may be looked up.
#include <gtest/gtest.h>

#include "commands/crash_detection_commands.hpp"
#include "utils/path_component.hpp"

namespace vam {
namespace {

using commands::crash_detection_commands::decode_crashstack_bytes;

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

TEST(CrashstackText, DecodesByTheByteOrderMark) {
    const std::pair<std::string, std::string> cases[] = {
        {bytes({0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0}), "abc"},
        {bytes({0xFE, 0xFF, 0, 'a', 0, 'b', 0, 'c'}), "abc"},
        {bytes({0xFF, 0xFE}), ""},
        {"", ""},
        {"x", "x"},
        // An odd last byte is dropped.
        {bytes({0xFF, 0xFE, 'a', 0, 'b'}), "a"},
        // A surrogate pair is joined; unpaired halves leave no trace.
        {bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'z', 0}), "\xF0\x9F\x98\x80z"},
        {bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 'b', 0}), "ab"},
        {bytes({0xFE, 0xFF, 0xDE, 0x00, 0, 'b', 0xD8, 0x3D}), "b"},
        // Non-ASCII below the surrogates, big-endian.
        {bytes({0xFE, 0xFF, 0x00, 0xE9, 0x20, 0xAC}), "\xC3\xA9\xE2\x82\xAC"},
        // UTF-8: an invalid byte becomes U+FFFD, a UTF-8 mark stays.
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
        // A little-endian text without its mark is read as UTF-8.
        {bytes({'a', 0, 'b', 0}), bytes({'a', 0, 'b', 0})},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_crashstack_bytes(in), out) << in;
}

TEST(CrashstackText, OnlyPlainNamesAreSingleComponents) {
    for (const char* name : {"a.crashstack", "with blank & 100%.crashstack", "..a", "a..", ".hidden"})
        EXPECT_TRUE(utils::is_single_path_component(name)) << name;
    for (std::string name : {"", ".", "..", "../a", "a/b", "a\\b", "/abs", "\\abs", "C:a", "C:", "a:stream"})
        EXPECT_FALSE(utils::is_single_path_component(name)) << name;
    EXPECT_FALSE(utils::is_single_path_component(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vam
