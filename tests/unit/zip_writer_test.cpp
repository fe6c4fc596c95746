// The ZIP writer: deflated entries split into blocks across workers join into sound entries, the
// headers other tools read, the time stamps, and which failure text reaches the caller.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "../support/temp_dir.hpp"
#include "utils/zip_archive.hpp"
#include "utils/zip_writer.hpp"
#include "utils/zip_writer_deflate.hpp"

namespace vam::utils {
namespace {

std::string save_like(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        if (rng() % 4 == 0) {
            for (int i = 0; i < 64; ++i) out += static_cast<char>(rng());
        } else {
            out += "record;" + std::to_string(rng() % 500) + ";name=Dodo;";
        }
    }
    out.resize(size);
    return out;
}

ZipEntryOpener from_text(std::shared_ptr<std::string> text, std::size_t piece = 4096) {
    return [text, piece]() -> Result<ZipEntryReader> {
        auto at = std::make_shared<std::size_t>(0);
        return ZipEntryReader([text, at, piece](char* buf, std::size_t n) -> Result<std::size_t> {
            const std::size_t take = std::min({n, piece, text->size() - *at});
            std::memcpy(buf, text->data() + *at, take);
            *at += take;
            return take;
        });
    };
}

TEST(ZipWriter, EntriesOfManyBlocksRoundTripWithAnyWorkerCount) {
    testing::TempDir dir("zip-writer");
    // Sizes around the block size: empty, one byte, exactly one block, several blocks and a tail.
    const std::vector<std::size_t> sizes = {0, 1, 1024 * 1024, 1024 * 1024 + 1, 3 * 1024 * 1024 + 12345};
    for (bool compress : {true, false}) {
        for (unsigned workers : {1u, 3u}) {
            const auto path =
                dir.path() / ("a" + std::to_string(compress) + std::to_string(workers) + ".zip");
            auto zip = ZipWriter::create(path, compress, workers);
            ASSERT_TRUE(zip.ok()) << zip.error();
            std::vector<std::shared_ptr<std::string>> texts;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                texts.push_back(std::make_shared<std::string>(save_like(sizes[i], static_cast<unsigned>(i))));
                ASSERT_TRUE(zip->add_entry("e" + std::to_string(i), sizes[i], from_text(texts.back())).ok());
            }
            ASSERT_TRUE(zip->add_bytes("last.json", "{}").ok());
            ASSERT_FALSE(zip->finish().has_value());

            auto read = ZipArchive::open_file(path);
            ASSERT_TRUE(read.ok()) << read.error();
            ASSERT_EQ(read->entry_count(), sizes.size() + 1);
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                EXPECT_EQ(read->entry(i)->method, compress ? 8 : 0);
                EXPECT_EQ(read->read_entry(i).value_or("failed"), *texts[i]) << i;
            }
            EXPECT_EQ(read->read_entry(sizes.size()).value_or("failed"), "{}");
            EXPECT_EQ(std::system(("unzip -tqq '" + path.string() + "' > /dev/null").c_str()), 0);
        }
    }
}

// Each block of an entry is deflated alone and joined to the next where its stream ended, which
// may be at any bit of its last byte: entries of two blocks with unlike contents end their first
// block at every one of them.
TEST(ZipWriter, BlocksJoinWhereverTheirStreamsEnd) {
    testing::TempDir dir("zip-writer-joins");
    const auto path = dir.path() / "joins.zip";
    auto zip = ZipWriter::create(path, true, 4);
    ASSERT_TRUE(zip.ok()) << zip.error();
    std::vector<std::shared_ptr<std::string>> texts;
    for (unsigned seed = 0; seed < 48; ++seed) {
        texts.push_back(std::make_shared<std::string>(save_like(1024 * 1024 + 1000 * seed, 100 + seed)));
        ASSERT_TRUE(
            zip->add_entry("e" + std::to_string(seed), texts.back()->size(), from_text(texts.back())).ok());
    }
    ASSERT_FALSE(zip->finish().has_value());
    auto read = ZipArchive::open_file(path);
    ASSERT_TRUE(read.ok()) << read.error();
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(read->read_entry(i).value_or("failed"), *texts[i]) << i;
    EXPECT_EQ(std::system(("unzip -tqq '" + path.string() + "' > /dev/null").c_str()), 0);
}

// Pieces of 64 KiB whose bytes are random go into stored blocks, wherever they fall in a block
// and an entry (first, adjacent, at a block's end, ending the entry), and the entries still join
// and read back; random bytes that repeat within the window are still deflated.
TEST(ZipWriter, IncompressiblePiecesAreStoredAndJoinTheirNeighbours) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::mt19937 rng(7);
    const auto random_piece = [&](std::size_t n = kPiece) {
        std::string out(n, '\0');
        for (auto& c : out) c = static_cast<char>(rng());
        return out;
    };
    // R a random piece, C a compressible one, c a short compressible tail.
    const auto layout = [&](const std::string& pieces) {
        std::string out;
        for (const char p : pieces)
            out += p == 'R' ? random_piece()
                            : save_like(p == 'C' ? kPiece : 1000, static_cast<unsigned>(out.size()));
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t random_pieces;
    };
    // Its bytes are as evenly spread as a random piece's; only its matches give it away.
    const std::string again = random_piece(20 * 1024);
    const std::vector<Case> cases = {
        {"one", layout("R"), 1},
        {"two-blocks",
         layout("RCCCCCCCCCCCCCCR"
                "CRRCCCCCCCCCCCCCc"),
         4},
        {"ends-random",
         layout("CCCCCCCCCCCCCCCC"
                "R"),
         1},
        {"repeated", again + again + random_piece(24 * 1024), 0},
    };
    testing::TempDir dir("zip-writer-stored");
    const auto path = dir.path() / "stored.zip";
    auto zip = ZipWriter::create(path, true, 3);
    ASSERT_TRUE(zip.ok()) << zip.error();
    std::vector<std::shared_ptr<std::string>> texts;
    for (const auto& c : cases) {
        texts.push_back(std::make_shared<std::string>(c.text));
        ASSERT_TRUE(zip->add_entry(c.name, c.text.size(), from_text(texts.back())).ok());
    }
    ASSERT_FALSE(zip->finish().has_value());
    auto read = ZipArchive::open_file(path);
    ASSERT_TRUE(read.ok()) << read.error();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read->read_entry(i).value_or("failed"), *texts[i]) << cases[i].name;
        const auto compressed = read->entry(i)->compressed_size;
        if (cases[i].random_pieces == 0) {
            EXPECT_LT(compressed, kPiece * 3 / 4) << cases[i].name;
        } else {
            // Each stored piece costs its bytes and the two headers of the blocks that hold it; the
            // rest deflates to less than three quarters.
            const std::size_t stored = cases[i].random_pieces * (kPiece + 10);
            EXPECT_GE(compressed, stored) << cases[i].name;
            EXPECT_LE(compressed, stored + (cases[i].text.size() - cases[i].random_pieces * kPiece) * 3 / 4)
                << cases[i].name;
        }
    }
    EXPECT_EQ(std::system(("unzip -tqq '" + path.string() + "' > /dev/null").c_str()), 0);
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Each entry as Python's zipfile reads its central and local headers.
constexpr const char* kHeadersScript =
    "import sys,zipfile,struct\n"
    "f=open(sys.argv[1],'rb')\n"
    "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
    "  f.seek(i.header_offset); h=struct.unpack('<IHHHHHIIIHH',f.read(30))\n"
    "  print(i.filename, i.create_system, i.create_version, i.extract_version, hex(i.flag_bits),\n"
    "        i.compress_type, len(i.extra), oct(i.external_attr>>16), h[1], hex(h[2]), h[10],\n"
    "        h[6]==i.CRC and h[7]==i.compress_size and h[8]==i.file_size)\n";

TEST(ZipWriter, HeadersAreWhatOtherToolsExpectAndTheOldFileIsReplaced) {
    testing::TempDir dir("zip-writer");
    std::ofstream(dir / "headers.py") << kHeadersScript;
    for (bool compress : {false, true}) {
        const auto path = dir.path() / "a.zip";
        std::ofstream(path) << "an older archive";
        auto zip = ZipWriter::create(path, compress, 2);
        ASSERT_TRUE(zip.ok());
        ASSERT_TRUE(zip->add_bytes("plain.arkprofile", save_like(5000, 3)).ok());
        ASSERT_TRUE(zip->add_bytes("dir/caf\xc3\xa9.txt", "caf\xc3\xa9").ok());
        ASSERT_TRUE(zip->add_bytes("empty", "").ok());
        EXPECT_EQ(zip->add_bytes("empty", "again").error(), "File already exists");
        ASSERT_FALSE(zip->finish().has_value());
        // Unix 6.3 makes them; stored ones need 1.0, deflated 2.0; only a non-ASCII name is flagged
        // UTF-8; no extra field; a 0644 file; the local header agrees with the central one.
        const std::string v = compress ? "20 " : "10 ";
        const std::string m = compress ? "8 " : "0 ";
        EXPECT_EQ(output_of("python3 " + (dir / "headers.py").string() + " " + path.string()),
                  "plain.arkprofile 3 63 " + v + "0x0 " + m + "0 0o100644 " + v + "0x0 0 True\n" +
                      "dir/caf\xc3\xa9.txt 3 63 " + v + "0x800 " + m + "0 0o100644 " + v + "0x800 0 True\n" +
                      "empty 3 63 " + v + "0x0 " + m + "0 0o100644 " + v + "0x0 0 True\n")
            << compress;
        EXPECT_EQ(std::system(("unzip -tqq '" + path.string() + "' > /dev/null").c_str()), 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

TEST(ZipWriter, SixtyFiveThousandEntriesGetTheLargeArchiveEndRecords) {
    testing::TempDir dir("zip-writer");
    const auto path = dir.path() / "many.zip";
    auto zip = ZipWriter::create(path, false);
    ASSERT_TRUE(zip.ok());
    constexpr std::size_t kCount = 0x10000 + 2;
    for (std::size_t i = 0; i < kCount; ++i) ASSERT_TRUE(zip->add_bytes(std::to_string(i), "x").ok());
    ASSERT_FALSE(zip->finish().has_value());
    auto read = ZipArchive::open_file(path);
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->entry_count(), kCount);
    EXPECT_EQ(read->read_entry(kCount - 1).value_or("failed"), "x");
    EXPECT_EQ(std::system(("unzip -tqq '" + path.string() + "' > /dev/null").c_str()), 0);
}

TEST(ZipWriter, FirstSourceFailureIsReportedAndNoArchiveIsLeft) {
    testing::TempDir dir("zip-writer");
    for (bool compress : {true, false}) {
        const auto path = dir.path() / "failed.zip";
        auto zip = ZipWriter::create(path, compress, 2);
        ASSERT_TRUE(zip.ok());
        auto ok = std::make_shared<std::string>(save_like(2 * 1024 * 1024, 1));
        ASSERT_TRUE(zip->add_entry("ok", ok->size(), from_text(ok)).ok());
        ASSERT_TRUE(zip->add_entry("gone", 10,
                                   [] { return Result<ZipEntryReader>(err("Failed to open file x: gone")); })
                        .ok());
        ASSERT_TRUE(zip->add_entry("broken", 10,
                                   [] {
                                       return Result<ZipEntryReader>(
                                           ZipEntryReader([](char*, std::size_t) -> Result<std::size_t> {
                                               return err("Failed to read file: bad");
                                           }));
                                   })
                        .ok());
        auto failed = zip->finish();
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(failed->from_source);
        EXPECT_EQ(failed->text, "Failed to open file x: gone");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // A failed archive leaves the file it was to replace as it was.
    const auto kept = dir.path() / "kept.zip";
    std::ofstream(kept) << "an older archive";
    auto over = ZipWriter::create(kept, false);
    ASSERT_TRUE(over.ok());
    ASSERT_TRUE(over->add_entry("gone", 1, [] { return Result<ZipEntryReader>(err("gone")); }).ok());
    ASSERT_TRUE(over->finish().has_value());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older archive");
    auto zip = ZipWriter::create(dir.path() / "big.zip", false);
    ASSERT_TRUE(zip.ok());
    auto big = zip->add_entry("big", kZipMaxEntryBytes + 1, from_text(std::make_shared<std::string>()));
    EXPECT_EQ(big.ok() ? "" : big.error(), "Large file option has not been set");
    EXPECT_TRUE(zip->add_entry("max", kZipMaxEntryBytes, from_text(std::make_shared<std::string>())).ok());
}

// Each count on a thread of its own confined to that many of the allowed processors, so the
// test's other threads keep every processor.
TEST(ZipWriter, DeflateWorkersFollowTheProcessorsThisProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed)) cpus.push_back(i);
    // Two workers per processor, up to sixteen.
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{8}, std::size_t{9}}) {
        if (count > cpus.size()) continue;
        unsigned workers = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            workers = detail::default_deflate_workers();
        }).join();
        EXPECT_EQ(workers, std::min<unsigned>(2 * static_cast<unsigned>(count), 16u))
            << count << " processors";
    }
}

TEST(ZipWriter, DosTimeOfUtcInstants) {
    struct Case {
        std::int64_t unix_seconds;
        DosTime dos;
    };
    const Case cases[] = {
        {315532800, {0, (0 << 9) | (1 << 5) | 1}},                                 // 1980-01-01 00:00:00
        {1700000001, {(22 << 11) | (13 << 5) | 10, (43 << 9) | (11 << 5) | 14}},   // 2023-11-14 22:13:21
        {0, {0, (1 << 5) | 1}},                                                    // before 1980
        {4354819200, {0, (1 << 5) | 1}},                                           // 2108-01-01
        {4354819199, {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31}},  // 2107-12-31 23:59:59
    };
    for (const auto& c : cases) EXPECT_EQ(dos_time_utc(c.unix_seconds), c.dos) << c.unix_seconds;
}

}  // namespace
}  // namespace vam::utils
