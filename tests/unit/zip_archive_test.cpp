// The ZIP reader: every entry method the plugin archives use, damaged archives, and the path test
// that keeps unpacked files inside their folder.
#include <gtest/gtest.h>
#include <zip.h>

#include "../support/zip_builder.hpp"
#include "utils/zip_archive.hpp"

namespace vam::utils {
namespace {

using vam::testing::ZipBuilder;

// Builds archives in memory, opens them with the reader and checks entries, contents and refusals.
// One test covers the project's own builder with stored, deflated and zstd data, and another has
// libzip write a bzip2 entry. Damage is looked for at two stages, when the archive is opened and
// when verify reads the data. The path rule is tested apart from any archive, on plain strings.
TEST(ZipArchive, ReadsStoredDeflatedAndZstdEntries) {
    std::string big(200000, 'x');
    // Every seventh character is replaced by a changing letter (a at 0, h at 7, o at 14), so the
    // data still compresses well but a misplaced block would show.
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    // Entries are read by index in the order they are added here, with the folder as 0 and the
    // empty file as 4.
    auto bytes = ZipBuilder()
                     .dir("top/")
                     .add("top/stored.txt", "plain", ZipBuilder::Store)
                     .add("top/deflated.txt", big, ZipBuilder::Deflate)
                     .add("top/zstd.bin", big, ZipBuilder::Zstd)
                     .add("top/empty-zstd", "", ZipBuilder::Zstd)
                     .build();
    auto zip = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(zip.ok()) << zip.error();
    ASSERT_EQ(zip->entry_count(), 5u);
    EXPECT_TRUE(zip->entry(0)->is_dir);
    EXPECT_EQ(zip->entry(3)->method, kZipMethodZstd);
    EXPECT_EQ(*zip->read_entry(1), "plain");
    EXPECT_EQ(*zip->read_entry(2), big);
    EXPECT_EQ(*zip->read_entry(3), big);
    // An empty entry reads as an empty string, not as an error.
    EXPECT_EQ(*zip->read_entry(4), "");
    EXPECT_TRUE(zip->verify().ok());
}

// libzip's own writer, for the bzip2 entries it reads itself.
TEST(ZipArchive, ReadsBzip2EntriesWrittenByLibzip) {
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &e);
    // Opening the archive hands the source over to it, and zip_close releases it. The extra
    // reference keeps the finished bytes readable afterwards and is given back by zip_source_free
    // below.
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &e);
    ASSERT_NE(z, nullptr);
    // libzip does not copy this buffer and reads it only while zip_close writes the archive, so it
    // must live until then. The size passed below leaves out the final NUL.
    static const char text[] = "bzip2 content bzip2 content bzip2 content";
    auto idx = zip_file_add(z, "a.txt", zip_source_buffer(z, text, sizeof text - 1, 0), 0);
    ASSERT_EQ(zip_set_file_compression(z, idx, ZIP_CM_BZIP2, 9), 0);
    ASSERT_EQ(zip_close(z), 0);
    zip_source_open(buffer);
    // The archive's size is known only after writing, so it is found by seeking to the end, and
    // the position is set back before the read.
    zip_source_seek(buffer, 0, SEEK_END);
    auto size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(buffer, bytes.data(), size);
    zip_source_close(buffer);
    zip_source_free(buffer);

    auto zip = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(zip.ok()) << zip.error();
    EXPECT_EQ(zip->entry(0)->method, ZIP_CM_BZIP2);
    EXPECT_EQ(*zip->read_entry(0), text);
}

TEST(ZipArchive, DamagedArchivesFail) {
    std::string data(5000, 'q');
    auto good = ZipBuilder().add("a.bin", data, ZipBuilder::Zstd).add("b.txt", "bee").build();

    EXPECT_FALSE(ZipArchive::open_memory("<html>rate limited</html>").ok());
    // A ZIP file keeps its directory at the end, so the first half alone cannot be opened.
    EXPECT_FALSE(ZipArchive::open_memory(good.substr(0, good.size() / 2)).ok());  // cut download

    // A flipped byte inside the compressed data: caught by the decoder or the CRC-32.
    auto flipped = good;
    // The local header has 30 fixed bytes and the name a.bin takes 5 more, so offset 40 lies
    // behind both.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5A);
    auto zip = ZipArchive::open_memory(flipped);
    // Opening still succeeds because the directory at the end is intact; the damage shows only
    // once the data is read.
    ASSERT_TRUE(zip.ok()) << zip.error();
    EXPECT_FALSE(zip->verify().ok());
}

// A part that is exactly .. is refused even where the path would end up inside again, as in
// sub\..\x, while dots within a name such as a..b are fine. Backslashes separate parts like
// slashes do, and a leading separator, a drive letter or an empty path is refused too.
TEST(ZipArchive, ContainedPaths) {
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"plugin.dll", true},
        {"sub/dir/file.txt", true},
        {"a..b/c", true},
        {"../evil.dll", false},
        {"sub/../../x", false},
        {"sub\\..\\x", false},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"C:/Windows/x.dll", false},
        {"c:evil", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zip_path_is_contained(c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace vam::utils
