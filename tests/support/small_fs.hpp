#pragma once
// A small file system of its own for tests of a full disk: a tmpfs of a given size mounted on a
// temporary folder. Mounting needs privileges; without them `mounted()` is false and the test
// skips.
#include <sys/mount.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace vam::testing {

class SmallFs {
  public:
    explicit SmallFs(std::size_t bytes) : dir_("smallfs") {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFs() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallFs(const SmallFs&) = delete;
    SmallFs& operator=(const SmallFs&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // Takes every free byte with one file, so the next write fails with "No space left".
    void fill() const {
        std::ofstream out(path() / "filler", std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
        std::ofstream tail(path() / "filler-tail", std::ios::binary | std::ios::app);
        while (tail.put('f')) tail.flush();
    }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace vam::testing
