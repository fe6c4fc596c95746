#pragma once
// A file written for crash safety: created (truncated) for writing, then forced to the disk before
// anything relies on it. Errors are the system's description and " (os error N)".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::platform {

class SyncedFile {
  public:
    // Creates or truncates the file for writing.
    static Result<SyncedFile> create(const std::filesystem::path& path);
    // Creates the file for writing only when no file of that name exists (an error otherwise).
    // With `exact_mode`, the file has those permission bits (POSIX), whatever the umask, from its
    // creation on.
    static Result<SyncedFile> create_new(const std::filesystem::path& path,
                                         std::optional<unsigned> exact_mode = std::nullopt);

    SyncedFile(SyncedFile&&) noexcept;
    SyncedFile& operator=(SyncedFile&&) noexcept;
    ~SyncedFile();  // closes a file still open

    Status write_all(std::string_view bytes);
    // Overwrites bytes already written, at `offset` from the start; the end of the file stays where
    // write_all left it.
    Status write_at(std::uint64_t offset, std::string_view bytes);
    // Flushes the file's data and metadata to the disk.
    Status sync();
    Status close();

    struct Impl;

  private:
    explicit SyncedFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Forces the data of a file written by other means (and closed) to the disk.
Status sync_file(const std::filesystem::path& path);

// Forces a folder's entries (a rename into it, a new file) to the disk.
Status sync_directory(const std::filesystem::path& dir);

}  // namespace vam::platform
