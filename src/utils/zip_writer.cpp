#include "utils/zip_writer.hpp"

#include <zip.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "utils/time.hpp"
#include "utils/zip_writer_deflate.hpp"

namespace vam::utils {

namespace {

// The first failure of any source of one archive; later ones follow from it or are hidden by it.
struct FirstFailure {
    std::mutex m;
    std::optional<std::string> text;
    void keep(std::string t) {
        std::lock_guard l(m);
        if (!text) text = std::move(t);
    }
};

// The archive's deflate pipeline, made when the archive is written; the sources of a compressed
// archive hand libzip its output as already-deflated data.
struct PipelineSlot {
    std::unique_ptr<detail::DeflatePipeline> pipeline;
};

struct EntrySource {
    ZipEntryOpener opener;
    std::shared_ptr<PipelineSlot> slot;  // set for a compressed archive
    std::size_t index = 0;
    ZipEntryReader reader;
    std::uint64_t size = 0;
    std::shared_ptr<FirstFailure> failure;
    zip_error_t error;
    EntrySource() { zip_error_init(&error); }
    ~EntrySource() { zip_error_fini(&error); }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<EntrySource*>(user);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_OPEN: {
            if (s->slot) return 0;
            auto reader = s->opener();
            if (!reader.ok()) {
                s->failure->keep(reader.error());
                zip_error_set(&s->error, ZIP_ER_OPEN, 0);
                return -1;
            }
            s->reader = std::move(*reader);
            return 0;
        }
        case ZIP_SOURCE_READ: {
            auto n = s->slot ? s->slot->pipeline->read(s->index, static_cast<char*>(data),
                                                       static_cast<std::size_t>(len))
                             : s->reader(static_cast<char*>(data), static_cast<std::size_t>(len));
            if (!n.ok()) {
                s->failure->keep(n.error());
                zip_error_set(&s->error, ZIP_ER_READ, 0);
                return -1;
            }
            return static_cast<zip_int64_t>(*n);
        }
        case ZIP_SOURCE_CLOSE:
            s->reader = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            st->size = s->size;
            st->comp_method = ZIP_CM_STORE;
            if (s->slot) {
                st->comp_method = ZIP_CM_DEFLATE;
                const auto t = s->slot->pipeline ? s->slot->pipeline->totals(s->index)
                                                 : detail::DeflatePipeline::Totals{};
                if (t.finished) {
                    st->size = t.size;
                    st->crc = t.crc;
                    st->valid |= ZIP_STAT_CRC;
                }
            }
            st->encryption_method = ZIP_EM_NONE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

std::string archive_error(zip_t* z) {
    return zip_error_strerror(zip_get_error(z));
}

}  // namespace

DosTime dos_time_utc(std::int64_t unix_seconds) {
    const std::int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
    const std::int64_t secs = unix_seconds - days * 86400;
    const CivilDate d = civil_from_day_count(days);
    if (d.year < 1980 || d.year > 2107) return {0, static_cast<std::uint16_t>((1u << 5) | 1u)};
    DosTime out;
    out.time =
        static_cast<std::uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
    out.date = static_cast<std::uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
    return out;
}

struct ZipWriter::Impl {
    zip_t* archive = nullptr;
    bool compress = false;
    unsigned workers = 0;
    std::shared_ptr<PipelineSlot> slot;
    std::vector<ZipEntryOpener> openers;  // a compressed archive's sources, in entry order
    std::shared_ptr<FirstFailure> failure = std::make_shared<FirstFailure>();
    ~Impl() {
        if (archive) zip_discard(archive);
        // After the archive: libzip frees the sources, which point at the pipeline's slot.
        if (slot) slot->pipeline.reset();
    }

    Status configure(zip_int64_t index) {
        const auto i = static_cast<zip_uint64_t>(index);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const DosTime t = dos_time_utc(now);
        if (zip_file_set_dostime(archive, i, t.time, t.date, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0 ||
            zip_set_file_compression(archive, i, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     compress ? 9 : 0) != 0)
            return err(archive_error(archive));
        return {};
    }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path, bool compress, unsigned workers) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return err(text);
    }
    auto impl = std::make_unique<Impl>();
    impl->archive = z;
    impl->compress = compress;
    impl->workers = workers ? workers : detail::default_deflate_workers();
    if (compress) impl->slot = std::make_shared<PipelineSlot>();
    return ZipWriter(std::move(impl));
}

Status ZipWriter::add_entry(const std::string& name, std::uint64_t size, ZipEntryOpener open) {
    if (size > kZipMaxEntryBytes) return err(kZipLargeFileText);
    auto* state = new EntrySource;
    if (impl_->slot) {
        state->slot = impl_->slot;
        state->index = impl_->openers.size();
        impl_->openers.push_back(std::move(open));
    } else {
        state->opener = std::move(open);
    }
    state->size = size;
    state->failure = impl_->failure;
    zip_source_t* src = zip_source_function(impl_->archive, entry_callback, state);
    if (!src) {
        delete state;
        return err(archive_error(impl_->archive));
    }
    const zip_int64_t index = zip_file_add(impl_->archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        if (impl_->slot) impl_->openers.pop_back();
        return err(archive_error(impl_->archive));
    }
    return impl_->configure(index);
}

Status ZipWriter::add_bytes(const std::string& name, std::string bytes) {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    const std::uint64_t size = shared->size();
    return add_entry(name, size, [shared]() -> Result<ZipEntryReader> {
        auto offset = std::make_shared<std::size_t>(0);
        return ZipEntryReader([shared, offset](char* buf, std::size_t n) -> Result<std::size_t> {
            const std::size_t take = std::min(n, shared->size() - *offset);
            std::memcpy(buf, shared->data() + *offset, take);
            *offset += take;
            return take;
        });
    });
}

std::optional<ZipWriter::FinishFailure> ZipWriter::finish() {
    if (impl_->slot) {
        impl_->slot->pipeline =
            std::make_unique<detail::DeflatePipeline>(std::move(impl_->openers), impl_->workers, 9);
        if (auto started = impl_->slot->pipeline->start(); !started.ok())
            return FinishFailure{false, started.error()};
    }
    if (zip_close(impl_->archive) == 0) {
        impl_->archive = nullptr;
        return std::nullopt;
    }
    std::string text = archive_error(impl_->archive);
    zip_discard(impl_->archive);
    impl_->archive = nullptr;
    std::lock_guard l(impl_->failure->m);
    if (impl_->failure->text) return FinishFailure{true, *impl_->failure->text};
    return FinishFailure{false, text};
}

}  // namespace vam::utils
