#pragma once
// A fresh folder under the system's temporary folder (or a base given), removed with everything in it at the
// end. Names are random so that tests running in parallel never share one.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vam::testing {

class TempDir {
  public:
    explicit TempDir(const std::string& tag = "test",
                     const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::random_device rd;
        std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
        for (;;) {
            std::ostringstream name;
            name << "vam-" << tag << "-" << std::hex << gen();
            path_ = base / name.str();
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of a file in the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  private:
    std::filesystem::path path_;
};

// Written whole under a second name and then renamed, so that a reader polling the file (a
// test peer, a service under test) never sees half of it.
inline void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    auto tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::filesystem::rename(tmp, p);
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vam::testing

namespace vam::test {

// The same folder and whole-file functions for the tests written in this namespace.
using vam::testing::TempDir;
inline std::string slurp(const std::filesystem::path& p) {
    return testing::read_file(p);
}
inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    testing::write_file(p, bytes);
}

}  // namespace vam::test
