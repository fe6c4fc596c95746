/*
 * Measures, copies and empties directory trees for the wipe operations. Both counting functions
 * share one walker that passes over what it cannot read, so their figures are a best effort and
 * never an error. Copying and deleting instead stop at the first failure and return its text,
 * leaving whatever was already copied or deleted as it is. All of them examine entries without
 * following links, so a link inside a tree never leads the work outside it.
 */
#include "services/server_wipe_scheduler_service/folders.hpp"

#include <functional>
#include <system_error>

#include "platform/os_error.hpp"
#include "utils/rcon_text.hpp"

namespace vam::wipe_operations {

namespace fs = std::filesystem;

// A tally added to DirectoryStats has to be added to this sum too, or its files go missing from
// the count.
std::uint64_t DirectoryStats::file_count() const {
    return player_profiles.files + profile_backups.files + world_saves.files + tribe_files.files +
           tribe_backups.files + other_files.files;
}

namespace {

// Every file of the tree with its size, as the listing knows it; a link is one file (its own size).
void walk_files(const fs::path& folder, const std::function<void(const fs::path&, std::uint64_t)>& file) {
    // A folder that cannot be opened contributes nothing, and an error while listing ends that
    // folder only; the caller is not told in either case.
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const auto status = it->symlink_status(sec);
        if (sec) continue;
        if (fs::is_directory(status)) {
            walk_files(it->path(), file);
            continue;
        }
        std::uint64_t size = 0;
        if (fs::is_symlink(status)) {
            // A link's size is the length of the path it holds: one pointing to "../a" counts 4.
            // If it cannot be read, the path is empty and counts 0.
            size = fs::read_symlink(it->path(), sec).native().size();
        } else {
            size = it->file_size(sec);
            // On failure file_size returns the largest possible value, which would wreck the byte
            // totals, so the file is counted with 0 bytes.
            if (sec) size = 0;
        }
        file(it->path(), size);
    }
}

std::string error_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

// One file of a backup: for its owner only, and counted as copied only when it has the size of
// its source (a short write, a full disk, a file cut while it was read).
void copy_checked(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // The size is taken before the copy, so a source that grows while it is being copied fails the
    // comparison below as well.
    const auto size = fs::file_size(from, ec);
    if (ec) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return;
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) return;
    // If the size of the copy cannot be read, that error is kept; io_error is set only when both
    // sizes are known and differ.
    if (fs::file_size(to, ec) != size && !ec) ec = std::make_error_code(std::errc::io_error);
}

}  // namespace

FileTally count_files_recursive(const fs::path& folder) {
    FileTally t;
    walk_files(folder, [&](const fs::path&, std::uint64_t size) {
        t.bytes += size;
        ++t.files;
    });
    return t;
}

DirectoryStats directory_stats(const fs::path& folder) {
    DirectoryStats s;
    walk_files(folder, [&](const fs::path& p, std::uint64_t size) {
        const std::string name = p.filename().string();
        // Only the last extension counts, in any case: "Map.ARK" is a world save, while
        // "Map.ark.old" falls under other files. A name whose only dot comes first, such as
        // ".ark", has no extension here.
        const auto dot = name.rfind('.');
        const std::string ext =
            dot == std::string::npos || dot == 0 ? "" : rcon_text::ascii_lower(name.substr(dot + 1));
        FileTally* t = &s.other_files;
        if (ext == "arkprofile")
            t = &s.player_profiles;
        else if (ext == "profilebak")
            t = &s.profile_backups;
        else if (ext == "ark")
            t = &s.world_saves;
        else if (ext == "arktribe")
            t = &s.tribe_files;
        else if (ext == "tribebak")
            t = &s.tribe_backups;
        t->bytes += size;
        ++t->files;
        // Added for every file whatever its kind, so total_bytes equals the sum of the six
        // tallies' bytes.
        s.total_bytes += size;
    });
    return s;
}

// Merges into an existing destination: files of the same name are overwritten and extra ones stay.
// Each level recreates its own folder with access for its owner only, so empty folders are copied
// too.
Status copy_directory_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (!ec) fs::permissions(destination, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return err("Failed to create destination directory: " + error_text(ec));
    fs::directory_iterator it(source, ec), end;
    if (ec) return err("Failed to read source directory: " + error_text(ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return err("Failed to read directory entry: " + error_text(ec));
        const auto status = it->symlink_status(ec);
        if (ec) return err("Failed to read directory entry: " + error_text(ec));
        const fs::path target = destination / it->path().filename();
        if (fs::is_directory(status)) {
            VAM_TRY_VOID(copy_directory_recursive(it->path(), target));
            continue;
        }
        if (fs::is_symlink(status)) {
            // The link itself, pointing where the original points.
            std::error_code rec;
            const auto there = fs::symlink_status(target, rec);
            // copy_symlink fails when the target name exists, so an earlier file or link is
            // removed first. A directory of that name is left alone, and the copy then reports the
            // error.
            if (fs::exists(there) && !fs::is_directory(there)) fs::remove(target, rec);
            fs::copy_symlink(it->path(), target, ec);
        } else {
            copy_checked(it->path(), target, ec);
        }
        if (ec) return err("Failed to copy file " + it->path().string() + ": " + error_text(ec));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check; this one keeps a partial listing from passing as a full copy.
    if (ec) return err("Failed to read directory entry: " + error_text(ec));
    return {};
}

Status delete_directory_contents(const fs::path& folder) {
    std::error_code ec;
    // A folder that does not exist counts as already empty. The folder itself remains after the
    // call; only its entries are removed.
    if (const auto st = fs::status(folder, ec); ec || !fs::exists(st)) return {};
    fs::directory_iterator it(folder, ec), end;
    if (ec) return err("Failed to read directory: " + error_text(ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return err("Failed to read directory entry: " + error_text(ec));
        const auto status = it->symlink_status(ec);
        if (ec) return err("Failed to read directory entry: " + error_text(ec));
        const fs::path& p = it->path();
        // remove_all removes a link inside the tree as the link: what it points at stays.
        if (fs::is_directory(status)) {
            fs::remove_all(p, ec);
            if (ec) return err("Failed to delete directory " + p.string() + ": " + error_text(ec));
        } else {
            fs::remove(p, ec);
            if (ec) return err("Failed to delete file " + p.string() + ": " + error_text(ec));
        }
    }
    // As in the copy, a listing that broke off midway shows up only here, after the loop has
    // ended.
    if (ec) return err("Failed to read directory entry: " + error_text(ec));
    return {};
}

}  // namespace vam::wipe_operations
