#pragma once
// Golden files for the configuration-file tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace vam::test {

// Every occurrence of `from` replaced by `to`.
inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline std::filesystem::path golden_path(const std::string& name) {
    return std::filesystem::path(VAM_SOURCE_DIR) / "tests/data/config" / name;
}

// A golden file's bytes. With VAM_UPDATE_GOLDEN set in the environment the file is (re)written
// from `actual` first, so a deliberate change of format is one run away.
inline std::string golden(const std::string& name, const std::string& actual) {
    if (std::getenv("VAM_UPDATE_GOLDEN")) spit(golden_path(name), actual);
    return slurp(golden_path(name));
}

}  // namespace vam::test
