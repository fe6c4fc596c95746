/*
 * Writes a ZIP archive by hand: local headers and contents first, then the central directory and
 * the end records. Adding an entry only checks and records it, so a source's opener runs when
 * finish() hands a fresh temporary file to Impl::write. There stored entries are copied straight
 * from their reader, while for a compressed archive the openers move into a DeflatePipeline whose
 * output is read back in entry order. Running offsets, sizes and checksums collect in the entry
 * list and feed the directory. Once the file is closed and the caller's check agrees, it is
 * renamed over the target.
 */
#include "utils/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/random.hpp"
#include "platform/synced_file.hpp"
#include "utils/time.hpp"
#include "utils/zip_writer_deflate.hpp"

namespace vam::utils {

namespace fs = std::filesystem;

namespace {

// Sources are read and written in pieces of this size: few system calls, little memory.
constexpr std::size_t kCopyBytes = 1024 * 1024;
// The high byte 3 names Unix as the creating system, which makes readers take the upper half of
// the external attributes as a Unix mode. The low byte is specification version 6.3.
constexpr std::uint16_t kMadeByUnix63 = (3u << 8) | 63u;
constexpr std::uint16_t kNeedsZip64 = 45;
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// In a 32-bit or 16-bit ZIP field the all-ones value means "look in the ZIP64 record", so a real
// value equal to it has to go there too. That is why the tests below use >= and not >.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
constexpr int kTempAttempts = 100;

// Low byte first, as ZIP requires, whatever the host's byte order: 0x0800 is written as 00 08. The
// wider versions build on this one.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v & kMax32));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

struct Entry {
    std::string name;
    ZipEntryOpener open;
    DosTime time;
    // Known once the entry is written.
    std::uint64_t offset = 0;
    // CRC-32 of the content before compression, in both modes.
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;

    // Pure ASCII names carry no flag; any other name is marked UTF-8.
    std::uint16_t flags() const {
        // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass for
        // ASCII without the cast.
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? 0 : kUtf8NameFlag;
    }
};

// The fields the local and the central header share, from the flags to the sizes.
void put_shared_fields(std::string& out, const Entry& e, bool deflated) {
    put16(out, e.flags());
    put16(out, deflated ? 8 : 0);
    put16(out, e.time.time);
    put16(out, e.time.date);
    put32(out, e.crc);
    put32(out, e.compressed);
    put32(out, e.uncompressed);
}

// Its length depends on the name alone, not on the sizes or checksum, which is what lets write()
// put the final header exactly over the provisional one.
std::string local_header(const Entry& e, bool deflated) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, deflated ? 20 : 10);
    put_shared_fields(h, e, deflated);
    // The cast loses nothing, since add_entry refuses names over 65535 bytes.
    put16(h, static_cast<std::uint16_t>(e.name.size()));
    put16(h, 0);
    h += e.name;
    return h;
}

// Only an offset at or past 4 GiB needs a ZIP64 field: no entry's sizes reach it.
void put_central_header(std::string& out, const Entry& e, bool deflated) {
    const bool zip64 = e.offset >= kMax32;
    put32(out, 0x02014b50);
    put16(out, kMadeByUnix63);
    put16(out, zip64 ? kNeedsZip64 : (deflated ? 20 : 10));
    put_shared_fields(out, e, deflated);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    // Length of the extra field written after the name: 2 bytes of id, 2 of length and 8 of
    // offset.
    put16(out, zip64 ? 12 : 0);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFile0644);
    put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(e.offset));
    out += e.name;
    if (zip64) {
        put16(out, 0x0001);
        put16(out, 8);
        put64(out, e.offset);
    }
}

// The ZIP64 record and its locator come first, and only when a value does not fit the classic end
// record, which always closes the file. For example, 65534 entries still fit, while 65535 need the
// ZIP64 record.
void put_end_records(std::string& out, std::uint64_t count, std::uint64_t cd_offset, std::uint64_t cd_size) {
    if (count >= kMax16 || cd_offset >= kMax32 || cd_size >= kMax32) {
        // The directory is the last thing before these records, so the ZIP64 record starts where
        // it ends.
        const std::uint64_t record_offset = cd_offset + cd_size;
        put32(out, 0x06064b50);
        // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(out, 44);
        put16(out, kNeedsZip64);
        put16(out, kNeedsZip64);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, cd_size);
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Values too large are clamped to the all-ones marker, which sends the reader to the ZIP64
    // record.
    put16(out, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16)));
    put16(out, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16)));
    put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(cd_size, kMax32)));
    put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(cd_offset, kMax32)));
    put16(out, 0);
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A new file beside the archive, so the finished one takes the archive's place in one rename.
Result<std::pair<fs::path, platform::SyncedFile>> create_temp_beside(const fs::path& path) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The range is inclusive and sizeof counts the terminating null: 63 - 2 = 61, the index of the
    // last of 62 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    for (int attempt = 1;; ++attempt) {
        std::string suffix = ".";
        for (int i = 0; i < 6; ++i) suffix += kChars[pick(platform::thread_random())];
        fs::path temp = path;
        temp += suffix;
        auto file = platform::SyncedFile::create_new(temp);
        if (file.ok()) return std::pair{std::move(temp), std::move(*file)};
        std::error_code ec;
        // Only a name already taken is worth another try. With any other cause, such as a missing
        // folder, the file does not exist and the error is returned at once.
        if (attempt >= kTempAttempts || !fs::exists(temp, ec)) return err(file.take_error());
    }
}

}  // namespace

DosTime dos_time_utc(std::int64_t unix_seconds) {
    // Rounds down for instants before 1970 as well: -1 gives day -1 and second 86399, where plain
    // division would give day 0 and a negative second.
    const std::int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
    const std::int64_t secs = unix_seconds - days * 86400;
    const CivilDate d = civil_from_day_count(days);
    // The year has seven bits counted from 1980, so 2107 is the last. The fallback date is month
    // 1, day 1 of year 0, because a zero month or day is no valid date.
    if (d.year < 1980 || d.year > 2107) return {0, static_cast<std::uint16_t>((1u << 5) | 1u)};
    DosTime out;
    // Seconds are kept in steps of two: 13:45:31 becomes 13 << 11 | 45 << 5 | 15 = 28079, which
    // reads back as 13:45:30.
    out.time =
        static_cast<std::uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
    out.date = static_cast<std::uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
    return out;
}

struct ZipWriter::Impl {
    fs::path path;
    bool compress = false;
    unsigned workers = 0;
    // Set as finish() begins, so it stays set after a failure too.
    bool finished = false;
    std::vector<Entry> entries;
    std::set<std::string> names;

    // Writes every entry and the directory to `file`; the failure to report, if any.
    std::optional<FinishFailure> write(platform::SyncedFile& file);
};

// Returns nothing on success, with the file closed. On failure the file is left partly written for
// finish() to discard.
std::optional<ZipWriter::FinishFailure> ZipWriter::Impl::write(platform::SyncedFile& file) {
    std::unique_ptr<detail::DeflatePipeline> pipeline;
    if (compress) {
        std::vector<ZipEntryOpener> openers;
        openers.reserve(entries.size());
        // The pipeline's own thread opens the sources, so the entries give up their openers here
        // and cannot be written a second time.
        for (auto& e : entries) openers.push_back(std::move(e.open));
        pipeline =
            std::make_unique<detail::DeflatePipeline>(std::move(openers), workers, detail::kDeflateLevel);
        if (auto started = pipeline->start(); !started.ok()) return FinishFailure{false, started.error()};
    }
    const auto write_failure = [](const std::string& text) { return FinishFailure{false, text}; };

    std::string buffer(kCopyBytes, '\0');
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        e.offset = at;
        // A placeholder with zero checksum and sizes, which holds the header's place until the
        // content has been written.
        const std::string header = local_header(e, compress);
        if (auto w = file.write_all(header); !w.ok()) return write_failure(w.error());
        at += header.size();

        ZipEntryReader reader;
        if (pipeline) {
            // The pipeline hands out blocks strictly in entry order, so this loop must read each
            // entry to its end before going on to the next.
            reader = [&pipeline, i](char* buf, std::size_t n) { return pipeline->read(i, buf, n); };
        } else {
            auto opened = e.open();
            if (!opened.ok()) return FinishFailure{true, opened.take_error()};
            reader = std::move(*opened);
        }
        std::uint64_t written = 0;
        std::uint32_t crc = 0;
        for (;;) {
            auto got = reader(buffer.data(), buffer.size());
            // For a compressed archive, a source that could not be opened also shows up here, at
            // its entry's first read.
            if (!got.ok()) return FinishFailure{true, got.take_error()};
            if (*got == 0) break;
            written += *got;
            // Counts bytes as they go into the archive, and stops before the piece that would
            // reach the limit is written. The size declared to add_entry plays no part.
            if (written >= kMax32) return FinishFailure{false, kZipLargeFileText};
            // In a compressed archive the buffer holds deflated bytes, so the checksum of the
            // content has to come from the pipeline instead.
            if (!pipeline)
                crc = static_cast<std::uint32_t>(
                    crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(*got)));
            if (auto w = file.write_all(std::string_view(buffer.data(), *got)); !w.ok())
                return write_failure(w.error());
        }
        // Releases what the reader holds, such as its source, before the next entry is opened.
        reader = nullptr;
        e.compressed = static_cast<std::uint32_t>(written);
        if (pipeline) {
            // Complete by now, because the loop above ran until the pipeline reported the entry's
            // end.
            const auto totals = pipeline->totals(i);
            // The compressed size can stay small while the content passes the limit, so the
            // content is checked separately.
            if (totals.size >= kMax32) return FinishFailure{false, kZipLargeFileText};
            e.crc = totals.crc;
            e.uncompressed = static_cast<std::uint32_t>(totals.size);
        } else {
            e.crc = crc;
            e.uncompressed = e.compressed;
        }
        // The sizes and checksum are known only now: the header goes again over its first writing.
        if (auto w = file.write_at(e.offset, local_header(e, compress)); !w.ok())
            return write_failure(w.error());
        at += written;
    }

    std::string directory;
    for (const auto& e : entries) put_central_header(directory, e, compress);
    const std::uint64_t cd_size = directory.size();
    // After the last entry, the running offset is where the directory starts.
    put_end_records(directory, entries.size(), at, cd_size);
    if (auto w = file.write_all(directory); !w.ok()) return write_failure(w.error());
    // Closed before finish() renames it, so an error that appears only on closing still leaves the
    // old archive in place.
    if (auto c = file.close(); !c.ok()) return write_failure(c.error());
    return std::nullopt;
}

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

// Touches no file, so a path that cannot be written shows up only in finish().
Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path, bool compress, unsigned workers) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->compress = compress;
    impl->workers = workers ? workers : detail::default_deflate_workers();
    return ZipWriter(std::move(impl));
}

Status ZipWriter::add_entry(const std::string& name, std::uint64_t size, ZipEntryOpener open) {
    if (size > kZipMaxEntryBytes) return err(kZipLargeFileText);
    if (impl_->finished) return err("Archive already written");
    if (name.size() > kMax16) return err("Entry name too long");
    // The last of the checks, so an entry refused by an earlier one does not reserve its name.
    if (!impl_->names.insert(name).second) return err("File already exists");
    Entry e;
    e.name = name;
    e.open = std::move(open);
    e.time = dos_time_utc(unix_now());
    impl_->entries.push_back(std::move(e));
    return {};
}

Status ZipWriter::add_bytes(const std::string& name, std::string bytes) {
    // The opener is a std::function and must be copyable, so its copies share one buffer instead
    // of duplicating the bytes.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    const std::uint64_t size = shared->size();
    return add_entry(name, size, [shared]() -> Result<ZipEntryReader> {
        // Made anew on every opening, so a reader starts at the first byte, while copies of that
        // reader share one position.
        auto offset = std::make_shared<std::size_t>(0);
        return ZipEntryReader([shared, offset](char* buf, std::size_t n) -> Result<std::size_t> {
            // Becomes 0 once everything has been handed out, which is the end mark a reader must
            // give.
            const std::size_t take = std::min(n, shared->size() - *offset);
            std::memcpy(buf, shared->data() + *offset, take);
            *offset += take;
            return take;
        });
    });
}

std::optional<ZipWriter::FinishFailure> ZipWriter::finish(const std::function<Status()>& before_replace) {
    if (impl_->finished) return FinishFailure{false, "Archive already written"};
    // Set before any work, since even a failed attempt may have used up the openers.
    impl_->finished = true;
    auto temp = create_temp_beside(impl_->path);
    if (!temp.ok()) return FinishFailure{false, temp.take_error()};
    auto& [temp_path, file] = *temp;
    auto failure = impl_->write(file);
    if (!failure && before_replace) {
        // Asked only when the archive is whole and closed. A refusal takes the same path as a
        // write failure, and the temporary file is removed.
        if (auto go = before_replace(); !go.ok()) failure = FinishFailure{true, go.take_error()};
    }
    std::error_code ec;
    if (!failure) {
        fs::rename(temp_path, impl_->path, ec);
        if (!ec) return std::nullopt;
        // The text is taken now because the removal below reuses the error code.
        failure = FinishFailure{false, platform::os_error_text(ec)};
    }
    (void)file.close();
    // The outcome is ignored: the first failure is the one worth reporting.
    fs::remove(temp_path, ec);
    return failure;
}

}  // namespace vam::utils
