/*
 * Opens ZIP archives with libzip, from memory or from a file, and streams their entries out. Both
 * ways of opening meet in open_over, and the Impl it fills owns the libzip handle for the life of
 * the ZipArchive. Entry data flows through the streaming read_entry, which decodes zstd itself and
 * checks size and checksum; the string overload, verify and unpack_zip_entry only supply different
 * sinks. check_unpack_budget and zip_path_is_contained are separate tests that unpack_zip_entry
 * does not call, so a caller that wants them runs them before unpacking.
 */
#include "utils/zip_archive.hpp"

#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"

namespace vam::utils {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The Unix file-type bits as ZIP writers store them in the high half of the external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixSymlink = 0120000;

// For a bare error code with no archive behind it. The text belongs to e, so it is copied before
// zip_error_fini releases it.
std::string zip_error_text(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string out = zip_error_strerror(&e);
    zip_error_fini(&e);
    return out;
}

std::string archive_error(zip_t* z) {
    return zip_error_strerror(zip_get_error(z));
}

struct FileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

}  // namespace

// The archive reads straight from bytes when opened from memory, so bytes must live longer and
// stay unchanged. The destructor body runs before the members go, which closes the archive first.
// zip_discard closes without writing anything.
struct ZipArchive::Impl {
    std::string bytes;
    zip_t* archive = nullptr;
    ~Impl() {
        if (archive) zip_discard(archive);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because deleting the Impl needs its full type. A
// moved-from archive holds no Impl, so it may only be assigned to or destroyed.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

// Opens the archive over the source that `make` creates; the source is the archive's from then on.
template <class MakeSource>
Result<std::unique_ptr<ZipArchive::Impl>> open_over(std::unique_ptr<ZipArchive::Impl> impl, MakeSource make) {
    zip_error_t error;
    zip_error_init(&error);
    auto fail = [&error]() -> Result<std::unique_ptr<ZipArchive::Impl>> {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return err(text);
    };
    // make reports its failure through the error it is given; every way out of this function must
    // release that error once, after its text has been copied.
    zip_source_t* src = make(&error);
    if (!src) return fail();
    impl->archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!impl->archive) {
        // libzip takes the source over only when opening succeeds, so after a failure it is still
        // ours to free.
        zip_source_free(src);
        return fail();
    }
    zip_error_fini(&error);
    return impl;
}

Result<ZipArchive> ZipArchive::open_memory(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    // Taken before impl is moved away. Moving the unique_ptr leaves the Impl where it is on the
    // heap, so the reference and the buffer address stay valid. The 0 passed below tells libzip
    // not to free the buffer.
    const std::string& held = impl->bytes;
    VAM_TRY(auto opened, open_over(std::move(impl), [&held](zip_error_t* e) {
                return zip_source_buffer_create(held.data(), held.size(), 0, e);
            }));
    return ZipArchive(std::move(opened));
}

Result<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path) {
    // Read from the file as entries are asked for: an archive of any size costs no more memory than
    // its directory.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return err(platform::os_error_text(errno ? errno : ENOENT));
    VAM_TRY(auto opened, open_over(std::make_unique<Impl>(), [f](zip_error_t* e) {
                // Once created, the source owns f and closes it when it is freed; only when
                // creation fails must f be closed here. The range 0, -1 covers the file from its
                // start to its end.
                zip_source_t* src = zip_source_filep_create(f, 0, -1, e);
                if (!src) std::fclose(f);
                return src;
            }));
    return ZipArchive(std::move(opened));
}

Status check_unpack_budget(const ZipArchive& archive, const std::filesystem::path& destination,
                           const std::function<bool(const ZipEntryInfo&)>& keep) {
    // These are the sizes the archive declares, and nothing is decompressed to find them.
    // read_entry stops an entry that outgrows its declared size, so the estimate also binds the
    // real unpacking.
    std::uint64_t expanded = 0, packed = 0;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        VAM_TRY(ZipEntryInfo e, archive.entry(i));
        if (e.is_dir || (keep && !keep(e))) continue;
        expanded += e.size;
        packed += e.compressed_size;
    }
    // Both limits must be passed: a small archive of very repetitive data may exceed the ratio as
    // long as its total stays under the floor.
    if (expanded > kZipRatioFloorBytes && expanded > packed * kZipMaxExpansionRatio)
        return err("The archive's entries expand to " + std::to_string(expanded) + " bytes from " +
                   std::to_string(packed) + " compressed bytes, more than " +
                   std::to_string(kZipMaxExpansionRatio) + " times: refused as a possible zip bomb");
    // The destination may not exist yet, and free space can only be asked of an existing path, so
    // this climbs to the nearest existing ancestor. A relative path with none ends up empty and
    // stands for the current directory.
    std::filesystem::path at = destination;
    std::error_code ec;
    while (!at.empty() && !std::filesystem::exists(at, ec) && at != at.parent_path()) at = at.parent_path();
    const auto space = std::filesystem::space(at.empty() ? std::filesystem::path(".") : at, ec);
    // When the free space cannot be determined, the test is skipped and a full disk shows up as a
    // write error later.
    if (!ec && expanded > space.available)
        return err("Not enough free space to unpack the archive: " + std::to_string(expanded) +
                   " bytes needed, " + std::to_string(space.available) + " available");
    return {};
}

// A link is not followed and counts as no regular file, and an empty file is refused before libzip
// is asked. True means that the directory could be read; damage within an entry's data shows only
// when read_entry decodes it.
bool zip_file_is_sound(const std::filesystem::path& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return false;
    int code = 0;
    // The central directory is read, not every entry: a listing of many large archives stays quick.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z) return false;
    zip_discard(z);
    return true;
}

std::size_t ZipArchive::entry_count() const {
    zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
    // libzip reports a missing archive as -1; 0 keeps the loops over the entries from running.
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

Result<ZipEntryInfo> ZipArchive::entry(std::size_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) != 0) return err(archive_error(impl_->archive));
    ZipEntryInfo info;
    info.name = st.name ? st.name : "";
    // ZIP marks a directory by a trailing slash in the name.
    info.is_dir = !info.name.empty() && info.name.back() == '/';
    // libzip sets a valid bit for each field it could fill; a field without one is reported as 0.
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The high half holds a Unix mode only if the entry was made on Unix. A link with mode 0120777
    // masks to 0120000 and matches; a regular file, 0100644, gives 0100000.
    if (zip_file_get_external_attributes(impl_->archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX)
        info.is_link = ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink;
    return info;
}

// Shows whether an entry can be opened, without reading its data. A zstd entry is opened raw, as
// read_entry does, so it does not depend on zstd support in libzip.
Status ZipArchive::open_check(std::size_t index) const {
    VAM_TRY(ZipEntryInfo info, entry(index));
    // Opened raw, a zstd entry would not ask for its password: refused the way libzip refuses.
    if (info.encrypted) return err(zip_error_text(ZIP_ER_NOPASSWD));
    const bool zstd = info.method == kZipMethodZstd;
    ZipFile file(zip_fopen_index(impl_->archive, index, zstd ? ZIP_FL_COMPRESSED : 0));
    if (!file) return err(archive_error(impl_->archive));
    return {};
}

// Pieces reach the sink before the final size and checksum tests, so what it received counts only
// once this returns success. An error from the sink ends the reading and is passed on.
Status ZipArchive::read_entry(std::size_t index, const std::function<Status(std::string_view)>& sink) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive, index, 0, &st) != 0) return err(archive_error(impl_->archive));
    bool zstd = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == kZipMethodZstd;
    // Raw zstd data of an encrypted entry would be ciphertext.
    if (zstd && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return err(zip_error_text(ZIP_ER_NOPASSWD));

    ZipFile file(zip_fopen_index(impl_->archive, index, zstd ? ZIP_FL_COMPRESSED : 0));
    if (!file) return err(archive_error(impl_->archive));

    std::string in(kChunk, '\0');
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
    auto deliver = [&](const char* p, std::size_t n) -> Status {
        total += n;
        // An entry that runs past its declared size is stopped before the excess is handed on.
        if (sized && total > st.size) return err("the entry's size does not match its header");
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
        return sink(std::string_view(p, n));
    };

    std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> ds(nullptr, ZSTD_freeDStream);
    std::string out;
    if (zstd) {
        ds.reset(ZSTD_createDStream());
        if (!ds) return err("Failed to set up the zstd decompressor");
        ZSTD_initDStream(ds.get());
        out.resize(ZSTD_DStreamOutSize());
    }
    // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed. Starting at 1
    // means that no frame has been completed yet.
    std::size_t last_hint = 1;
    bool any_input = false;
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), in.data(), in.size());
        if (got < 0) return err(zip_error_strerror(zip_file_get_error(file.get())));
        if (got == 0) break;
        any_input = true;
        if (!zstd) {
            VAM_TRY_VOID(deliver(in.data(), static_cast<std::size_t>(got)));
            continue;
        }
        ZSTD_inBuffer ib{in.data(), static_cast<std::size_t>(got), 0};
        // One input chunk can expand to many output buffers, so the decoder is called until it has
        // consumed the whole chunk.
        while (ib.pos < ib.size) {
            ZSTD_outBuffer ob{out.data(), out.size(), 0};
            std::size_t hint = ZSTD_decompressStream(ds.get(), &ob, &ib);
            if (ZSTD_isError(hint)) return err(std::string("zstd: ") + ZSTD_getErrorName(hint));
            last_hint = hint;
            if (ob.pos > 0) VAM_TRY_VOID(deliver(out.data(), ob.pos));
        }
    }
    // Without any compressed bytes there is no frame to finish, and last_hint would still be 1;
    // the size and checksum tests below then decide.
    if (zstd && any_input) {
        // Drain what the decoder still holds of an unfinished frame once the input is used up.
        while (last_hint != 0) {
            ZSTD_inBuffer ib{nullptr, 0, 0};
            ZSTD_outBuffer ob{out.data(), out.size(), 0};
            std::size_t hint = ZSTD_decompressStream(ds.get(), &ob, &ib);
            if (ZSTD_isError(hint)) return err(std::string("zstd: ") + ZSTD_getErrorName(hint));
            last_hint = hint;
            // No output without input means that the decoder is waiting for data that will not
            // come; going on would loop forever.
            if (ob.pos == 0) break;
            VAM_TRY_VOID(deliver(out.data(), ob.pos));
        }
        if (last_hint != 0) return err("zstd: the compressed data ends early");
    }
    // Catches entries that end short; deliver has already stopped those that run long.
    if ((st.valid & ZIP_STAT_SIZE) && total != st.size)
        return err("the entry's size does not match its header");
    // libzip does not check the checksum of decompressed data for an entry opened raw, so the zstd
    // path relies on this test.
    if ((st.valid & ZIP_STAT_CRC) && crc != st.crc) return err(zip_error_text(ZIP_ER_CRC));
    return {};
}

// Holds the whole entry in memory. After an error the part already collected is dropped.
Result<std::string> ZipArchive::read_entry(std::size_t index) const {
    std::string out;
    auto ok = read_entry(index, [&](std::string_view piece) -> Status {
        out.append(piece);
        return {};
    });
    if (!ok.ok()) return err(ok.error());
    return out;
}

// Decodes every entry into a sink that discards the data, so that the size and checksum tests run;
// stops at the first failure.
Status ZipArchive::verify() const {
    for (std::size_t i = 0; i < entry_count(); ++i)
        VAM_TRY_VOID(read_entry(i, [](std::string_view) -> Status { return {}; }));
    return {};
}

// The target is used as given and an existing file there is emptied first. After a failure the
// partly written file stays in place. shown is the name that error messages use.
Status unpack_zip_entry(const ZipArchive& archive, std::size_t index, const std::filesystem::path& target,
                        const std::string& shown) {
    auto errno_text = [] { return platform::os_error_text(errno); };
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return err("Failed to create parent directory: " + platform::os_error_text(ec));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return err("Failed to create file " + shown + ": " + errno_text());
    auto copied = archive.read_entry(index, [&](std::string_view piece) -> Status {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) return err("Failed to write file " + shown + ": " + errno_text());
        return {};
    });
    if (!copied.ok()) {
        // The sink's own message comes back through read_entry; its prefix tells a write failure
        // from a read failure, which gets a different wording.
        if (copied.error().rfind("Failed to write file ", 0) == 0) return copied;
        return err("Failed to read file data: " + copied.error());
    }
    // Closing flushes what the stream still buffers, so a full disk may show only here; the state
    // is tested after it for that reason.
    out.close();
    if (!out) return err("Failed to write file " + shown + ": " + errno_text());
    return {};
}

// Judges the text alone, with both kinds of slash as separators on every platform. Any ".." part
// is refused, even in "a/../b", which would stay inside; "a..b" passes because only whole parts
// are compared.
bool zip_path_is_contained(std::string_view relative) {
    if (relative.empty()) return false;
    if (relative[0] == '/' || relative[0] == '\\') return false;
    if (relative.size() >= 2 && relative[1] == ':') return false;  // a drive letter
    std::size_t start = 0;
    // For the last part end equals the size, so start becomes size + 1 and the loop ends. A
    // trailing slash leaves an empty last part, which passes.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace vam::utils
