#pragma once
// The one ZIP reader of the program. Entries stored, deflated or bzip2-compressed are read through
// libzip; zstd entries (method 93), which the system's libzip cannot decompress, are read raw and
// decompressed here. Every entry's size and CRC-32 are checked as it is read, so a damaged or
// truncated archive fails instead of yielding short files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::utils {

inline constexpr std::uint16_t kZipMethodZstd = 93;

struct ZipEntryInfo {
    std::string name;     // as stored, "/" as separator
    bool is_dir = false;  // the name ends with "/"
    std::uint64_t size = 0;
    std::uint16_t method = 0;
};

class ZipArchive {
  public:
    // The archive held in memory (the bytes are kept by the archive). The error is the reader's
    // message.
    static Result<ZipArchive> open_memory(std::string bytes);
    static Result<ZipArchive> open_file(const std::filesystem::path& path);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    std::size_t entry_count() const;
    Result<ZipEntryInfo> entry(std::size_t index) const;
    // Streams the entry's decompressed content to `sink` in pieces; a sink error stops the copy
    // and is returned as it is. A size or CRC-32 mismatch fails after the last piece.
    Status read_entry(std::size_t index, const std::function<Status(std::string_view)>& sink) const;
    Result<std::string> read_entry(std::size_t index) const;
    // Reads every entry through to its end: true when the whole archive is sound.
    Status verify() const;

    struct Impl;

  private:
    explicit ZipArchive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether an entry's path stays inside the folder it is unpacked into: not absolute, no drive or
// root prefix, and no ".." component with either kind of slash.
bool zip_path_is_contained(std::string_view relative);

}  // namespace vam::utils
