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
    std::uint64_t compressed_size = 0;
    std::uint16_t method = 0;
    bool encrypted = false;
    bool is_link = false;  // a symbolic link by the entry's Unix attributes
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
    // Whether the entry can be opened for reading at all: an encrypted entry, or one of a method
    // this reader lacks, fails here with the reader's message, before any content is read.
    Status open_check(std::size_t index) const;
    // Reads every entry through to its end: true when the whole archive is sound.
    Status verify() const;

    struct Impl;

  private:
    explicit ZipArchive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes one file entry to `target` (its parent folders made), replacing a file there; `shown` is
// the target as the error texts name it: "Failed to create parent directory: ", "Failed to create
// file <shown>: ", "Failed to read file data: " (a checksum mismatch too) or "Failed to write file
// <shown>: ", each followed by the cause.
Status unpack_zip_entry(const ZipArchive& archive, std::size_t index, const std::filesystem::path& target,
                        const std::string& shown);

// The most an archive may expand to relative to its compressed entries before it is taken for a
// zip bomb (real saves and configuration files stay far below), and the size under which the ratio
// is not judged (a few small, very regular files).
inline constexpr std::uint64_t kZipMaxExpansionRatio = 200;
inline constexpr std::uint64_t kZipRatioFloorBytes = 16ull * 1024 * 1024;

// Checks, before anything is written, that the entries `keep` accepts (every file entry when
// empty) fit: their sizes together within the free space at `destination` (or its nearest existing
// parent) and within kZipMaxExpansionRatio times their compressed bytes. The sizes are the
// archive's own claims; read_entry stops an entry that runs past its claim.
Status check_unpack_budget(const ZipArchive& archive, const std::filesystem::path& destination,
                           const std::function<bool(const ZipEntryInfo&)>& keep = {});

// A non-empty regular file (not a link) whose central directory reads: an archive that was
// finished. An empty or cut file, such as one a killed writer left, is not.
bool zip_file_is_sound(const std::filesystem::path& path);

// Whether an entry's path stays inside the folder it is unpacked into: not absolute, no drive or
// root prefix, and no ".." component with either kind of slash.
bool zip_path_is_contained(std::string_view relative);

}  // namespace vam::utils
