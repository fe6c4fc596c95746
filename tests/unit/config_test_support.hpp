#pragma once
// Temporary installation folders, whole-file helpers and golden files for the configuration-file
// tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vam::test {

// A fresh folder of its own, removed with everything in it at the end. (Named apart from the
// database fixture's TempDir so that both can be used in one test file.)
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device rd;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("vam-config-" + std::to_string(stamp) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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
