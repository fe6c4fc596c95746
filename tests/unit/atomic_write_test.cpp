/*
 * Runs the file writer against temporary directories and checks what is left on disk: the target's
 * content, its backup and any stray temporary file. A write goes through validation, a ".new" file
 * beside the target, a sync, a read-back and then a replacement, with a copy fallback when the
 * replacement fails. Most failure tests install hooks that make one named step fail or record the
 * waits between attempts. The hooks act only while their scope object lives, so it must exist
 * before the call under test. The last tests cover reading with retries and the per-path locks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../support/config_test_support.hpp"
#include "utils/atomic_write.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::utils;
using atomic_write_testing::Fault;
using atomic_write_testing::ScopedHooks;
using atomic_write_testing::Step;

// The fields are given by position, so a change of their order in the options type changes what
// these tests ask for. Tests that need locking copy this constant and set use_lock on the copy.
const AtomicWriteOptions kIni{std::string("ini.bak"), true, false, ContentValidation::Ini};

// Directory iteration has no guaranteed order, so the names are sorted before a test compares them
// with a fixed list. Comparing the whole list also catches files nobody expected, such as a
// leftover ".new".
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The temporary name adds ".new" after the present extension, while a given backup extension takes
// the place of the old one: "Game.ini" with "ini.bak" becomes "Game.ini.bak". Without a given
// extension the backup keeps the target's own and adds ".bak".
TEST(AtomicWrite, CompanionNames) {
    EXPECT_EQ(temp_path_for("/a/Game.ini"), fs::path("/a/Game.ini.new"));
    EXPECT_EQ(temp_path_for("/a/CommandLineArgs.json"), fs::path("/a/CommandLineArgs.json.new"));
    // A name without an extension still gets the joining dot, hence two dots in a row.
    EXPECT_EQ(temp_path_for("/a/notes"), fs::path("/a/notes..new"));
    EXPECT_EQ(backup_path_for("/a/Game.ini", std::string("ini.bak")), fs::path("/a/Game.ini.bak"));
    EXPECT_EQ(backup_path_for("/a/DynamicConfig.txt", std::nullopt), fs::path("/a/DynamicConfig.txt.bak"));
}

TEST(AtomicWrite, FirstWriteCreatesFoldersWithoutBackupThenSecondKeepsBackup) {
    TempDir t;
    const auto target = t / "deep/er/Game.ini";
    ASSERT_TRUE(atomic_write_file(target, "[S]\nA=1\n", kIni).ok());
    EXPECT_EQ(slurp(target), "[S]\nA=1\n");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"Game.ini"});

    // Narrowed to owner read and write so that the second write has a distinctive mode to carry
    // over; a freshly created file often has a wider one.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(atomic_write_file(target, "[S]\nA=2\n", kIni).ok());
    EXPECT_EQ(slurp(target), "[S]\nA=2\n");
    EXPECT_EQ(slurp(t / "deep/er/Game.ini.bak"), "[S]\nA=1\n");
    EXPECT_EQ(names_in(target.parent_path()), (std::vector<std::string>{"Game.ini", "Game.ini.bak"}));
    // The new file keeps the old one's permissions.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicWrite, ContentChecks) {
    struct Case {
        std::string content;
        ContentValidation kind;
        const char* reason;  // nullptr: passes
    } cases[] = {
        {" \n\t ", ContentValidation::None, "Content is empty"},
        {std::string("a\0b", 3), ContentValidation::None,
         "Content contains null bytes (possible binary data)"},
        {"[ServerSettings]\n=5", ContentValidation::Ini, "Empty key at line 2"},
        {"# one\n\n; two\r\n", ContentValidation::Ini, "INI file has no meaningful content"},
        {"Hello", ContentValidation::Ini, nullptr},
        {"[ServerSettings\nA=1", ContentValidation::Ini,
         "Invalid section header at line 1: missing closing bracket"},
        {"\n\n[]", ContentValidation::Ini, "Empty section name at line 3"},
        {"[ ]", ContentValidation::Ini, nullptr},
        {"{", ContentValidation::Json, "Invalid JSON: EOF while parsing an object at line 1 column 1"},
        {"{} x", ContentValidation::Json, "Invalid JSON: trailing characters at line 1 column 4"},
        {" {\"a\": 1}\n", ContentValidation::Json, nullptr},
    };
    for (const auto& c : cases) {
        const auto reason = validate_content(c.content, c.kind);
        // The fallback text "passed" turns an unexpected acceptance into a readable mismatch
        // instead of an access to an empty optional.
        if (c.reason)
            EXPECT_EQ(reason.value_or("passed"), c.reason) << c.content;
        else
            EXPECT_FALSE(reason) << *reason;
    }
}

// allow_empty lifts the emptiness check alone: the null byte check still refuses content after it
// is set. A refused write leaves the old text in place, and the permitted empty write still backs
// up "Rate=5" first.
TEST(AtomicWrite, EmptyContentOnlyWhenAllowed) {
    TempDir t;
    const auto target = t / "DynamicConfig.txt";
    spit(target, "Rate=5");
    AtomicWriteOptions options;
    options.create_backup = true;
    EXPECT_EQ(atomic_write_file(target, "", options).error(),
              "Content validation failed: Content is empty - original unchanged");
    EXPECT_EQ(slurp(target), "Rate=5");
    options.allow_empty = true;
    EXPECT_EQ(
        atomic_write_file(target, std::string("\0", 1), options).error(),
        "Content validation failed: Content contains null bytes (possible binary data) - original unchanged");
    ASSERT_TRUE(atomic_write_file(target, "", options).ok());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(slurp(target), "");
    EXPECT_EQ(slurp(t / "DynamicConfig.txt.bak"), "Rate=5");
}

// A file made only where none is: one there before, or come while the content was being written,
// is kept, and no temporary file stays.
TEST(AtomicWrite, CreationKeepsAFileThatIsThereOrCameMeanwhile) {
    TempDir t;
    const auto target = t / "Game.ini";
    auto made = atomic_create_file(target, "[S]\nA=1\n", kIni);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(*made);
    EXPECT_EQ(slurp(target), "[S]\nA=1\n");
    // Finding a file already there is a successful result holding false, not an error, so callers
    // have to look at the value as well as at ok().
    EXPECT_EQ(atomic_create_file(target, "[S]\nA=2\n", kIni).value(), false);
    EXPECT_EQ(slurp(target), "[S]\nA=1\n");

    const auto raced = t / "Raced.ini";
    {
        ScopedHooks hooks([&](Step s) -> std::optional<Fault> {
            // SyncTemp comes after the first look at the target and before the new file is put in
            // place, so writing here plays another process that creates the file in between. A
            // plain replacement at the end would overwrite its content.
            if (s == Step::SyncTemp) spit(raced, "[S]\ncopied=1\n");
            return std::nullopt;
        });
        EXPECT_EQ(atomic_create_file(raced, "[S]\ndefault=1\n", kIni).value(), false);
    }
    EXPECT_EQ(slurp(raced), "[S]\ncopied=1\n");
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"Game.ini", "Raced.ini"}));
}

// Whatever step fails, the target keeps its content, no temporary file stays and the error names
// the step.
TEST(AtomicWrite, NothingLostWhenAStepFails) {
    struct Case {
        Step step;
        const char* error;
    } cases[] = {
        {Step::CreateDirectory, "Failed to create directory '{dir}': boom"},
        {Step::CreateTemp, "Failed to create temp file '{dir}/Game.ini.new': boom"},
        {Step::WriteTemp, "Failed to write to temp file '{dir}/Game.ini.new': boom"},
        {Step::SyncTemp, "Failed to sync temp file '{dir}/Game.ini.new': boom"},
        {Step::ReadBack, "Failed to read back temp file for verification: boom"},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory, so a file left by one failure can't be mistaken for
        // the result of the next.
        TempDir t;
        const auto target = t / "Game.ini";
        spit(target, "[S]\nold=1\n");
        // The temporary directory's path is known only at run time, so the expected messages carry
        // a placeholder that is filled in here.
        const std::string want = replace_all(c.error, "{dir}", t.str());
        {
            ScopedHooks hooks([&](Step s) -> std::optional<Fault> {
                if (s == c.step) return Fault{"boom"};
                return std::nullopt;
            });
            auto r = atomic_write_file(target, "[S]\nnew=1\n", kIni);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), want);
        }
        EXPECT_EQ(slurp(target), "[S]\nold=1\n");
        // The list has no "Game.ini.bak" either, so a failure at one of these early steps leaves
        // no backup behind.
        EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"Game.ini"});
    }
    TempDir t;
    const auto target = t / "Game.ini";
    spit(target, "[S]\nold=1\n");
    {
        ScopedHooks hooks([](Step s) -> std::optional<Fault> {
            // The read-back step can fail in two ways: this fault is reported as content that
            // doesn't match, while "boom" in the table above is reported as a failed read.
            if (s == Step::ReadBack) return Fault{""};
            return std::nullopt;
        });
        EXPECT_EQ(atomic_write_file(target, "[S]\nnew=1\n", kIni).error(),
                  "Written content doesn't match - possible disk error");
    }
    EXPECT_EQ(atomic_write_file(target, "# only a comment", kIni).error(),
              "Content validation failed: INI file has no meaningful content - original unchanged");
    EXPECT_EQ(slurp(target), "[S]\nold=1\n");
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"Game.ini"});
}

TEST(AtomicWrite, SharingConflictsAreRetriedThenTheCopyFallbackReplaces) {
    TempDir t;
    const auto target = t / "Game.ini";
    spit(target, "[S]\nold=1\n");
    int replaces = 0;
    std::vector<long> waits;
    {
        ScopedHooks hooks(
            [&](Step s) -> std::optional<Fault> {
                // Only the replacement is made to fail. The steps of the fallback run for real,
                // which is why the write as a whole still succeeds.
                if (s != Step::Replace) return std::nullopt;
                ++replaces;
                return Fault{"in use", ReplaceConflict::SharingViolation};
            },
            [&](std::chrono::milliseconds d) { waits.push_back(static_cast<long>(d.count())); });
        ASSERT_TRUE(atomic_write_file(target, "[S]\nnew=1\n", kIni).ok());
    }
    EXPECT_EQ(replaces, 5);
    // Five attempts have four waits between them: after the last failure the fallback starts
    // without another pause.
    EXPECT_EQ(waits, (std::vector<long>{100, 100, 100, 100}));
    EXPECT_EQ(slurp(target), "[S]\nnew=1\n");
    EXPECT_EQ(slurp(t / "Game.ini.bak"), "[S]\nold=1\n");
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"Game.ini", "Game.ini.bak"}));

    // Another kind of failure goes to the fallback at once.
    replaces = 0;
    waits.clear();
    {
        ScopedHooks hooks(
            [&](Step s) -> std::optional<Fault> {
                if (s != Step::Replace) return std::nullopt;
                ++replaces;
                // No conflict kind is given here, and without a sharing or access conflict there
                // is no retry: one attempt, no wait.
                return Fault{"no space"};
            },
            [&](std::chrono::milliseconds d) { waits.push_back(static_cast<long>(d.count())); });
        ASSERT_TRUE(atomic_write_file(target, "[S]\nnewer=1\n", kIni).ok());
    }
    EXPECT_EQ(replaces, 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(slurp(target), "[S]\nnewer=1\n");
}

// A one-step replacement that fails after the backup was made (as a second name of the target)
// must still leave a backup of its own and the new content through the copy fallback.
TEST(AtomicWrite, RenameFailureAfterTheBackupStillFallsBack) {
    TempDir t;
    const auto target = t / "Game.ini";
    spit(target, "[S]\nold=1\n");
    int renames = 0;
    {
        ScopedHooks hooks(
            [&](Step s) -> std::optional<Fault> {
                // Rename is reported separately from Replace, so failing it lets the work before
                // it, including the backup, happen first.
                if (s != Step::Rename) return std::nullopt;
                ++renames;
                // AccessDenied is retried just like SharingViolation, which gives the five renames
                // counted below.
                return Fault{"locked", ReplaceConflict::AccessDenied};
            },
            [](std::chrono::milliseconds) {});
        auto r = atomic_write_file(target, "[S]\nnew=1\n", kIni);
        ASSERT_TRUE(r.ok()) << r.error();
    }
    EXPECT_EQ(renames, 5);
    EXPECT_EQ(slurp(target), "[S]\nnew=1\n");
    EXPECT_EQ(slurp(t / "Game.ini.bak"), "[S]\nold=1\n");
    // Were both names still one file, the fallback's write into the target would change the backup
    // too and the old content would be lost. Equal text alone wouldn't reveal the shared file, so
    // identity is checked as well.
    EXPECT_FALSE(fs::equivalent(target, t / "Game.ini.bak"));
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"Game.ini", "Game.ini.bak"}));
}

// The first two cases fail before the target is written, so it is simply left alone. The other two
// fail during or after that write, and the old content must be there again when the call returns.
TEST(AtomicWrite, FallbackFailuresKeepOrRestoreTheTarget) {
    struct Case {
        Step step;
        const char* error;
    } cases[] = {
        {Step::FallbackBackup, "Failed to create backup during fallback: boom. Original file is intact."},
        {Step::FallbackRead,
         "Failed to read replacement file during fallback: boom. Original file is intact."},
        {Step::FallbackWrite, "Failed to write to target during fallback: boom"},
        {Step::FallbackVerify, "Failed to verify written content - restored from backup"},
    };
    for (const auto& c : cases) {
        TempDir t;
        const auto target = t / "Game.ini";
        spit(target, "[S]\nold=1\n");
        ScopedHooks hooks([&](Step s) -> std::optional<Fault> {
            // The kind Other skips the retries, so each case reaches the fallback after a single
            // failed replacement.
            if (s == Step::Replace) return Fault{"denied", ReplaceConflict::Other};
            if (s == c.step) return Fault{"boom"};
            return std::nullopt;
        });
        auto r = atomic_write_file(target, "[S]\nnew=1\n", kIni);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(slurp(target), "[S]\nold=1\n");
        EXPECT_FALSE(fs::exists(t / "Game.ini.new"));
    }
}

// Three attempts are made with two waits of 50 ms between them. A file holding only whitespace
// counts as empty and is retried like one that can't be opened.
TEST(AtomicWrite, ReadWithRetry) {
    TempDir t;
    std::vector<long> waits;
    ScopedHooks hooks(nullptr,
                      [&](std::chrono::milliseconds d) { waits.push_back(static_cast<long>(d.count())); });
    spit(t / "blank.json", "  \n");
    const auto blank = (t / "blank.json").string();
    EXPECT_EQ(read_with_retry(blank).error(), "Failed to read " + blank + " after 3 attempts: File is empty");
    // Checked before the missing file is read, because further retries would add to the same
    // vector.
    EXPECT_EQ(waits, (std::vector<long>{50, 50}));
    const auto missing = (t / "missing.json").string();
    EXPECT_EQ(read_with_retry(missing).error(),
              "Failed to read " + missing + " after 3 attempts: No such file or directory (os error 2)");
    spit(t / "a.json", " {} \n");
    // Whitespace matters only for the emptiness test; the returned text keeps its spaces and
    // newline.
    EXPECT_EQ(read_with_retry(t / "a.json").value(), " {} \n");
}

// The key folds letter case, beyond ASCII too (the UTF-8 bytes C3 89 become C3 A9), and turns
// backslashes into slashes. It doesn't resolve "." segments, so two such spellings of one file get
// different locks and don't exclude each other.
TEST(AtomicWrite, OneLockPerFileWhateverTheCaseOrSlashes) {
    EXPECT_EQ(file_lock_for_path("C:\\Servers\\A\\Game.ini"), file_lock_for_path("c:/servers/a/game.ini"));
    EXPECT_EQ(file_lock_key("/Srv/\xC3\x89t\xC3\xA9/GAME.ini"), "/srv/\xC3\xA9t\xC3\xA9/game.ini");
    EXPECT_NE(file_lock_for_path("/a/Game.ini"), file_lock_for_path("/a/./Game.ini"));

    TempDir t;
    // Differs from the held path only in case, so the writer must wait even on a file system where
    // the two names are separate files.
    const auto upper = t / "LOCKED.ini";
    auto held = acquire_file_lock(t.str() + "/locked.ini");
    ASSERT_TRUE(held.ok());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto opts = kIni;
        opts.use_lock = true;
        EXPECT_TRUE(atomic_write_file(upper, "[S]\nA=1", opts).ok());
        done = true;
    });
    // Gives the writer time to finish if the lock doesn't stop it, in which case done would
    // already be true.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    { auto release = std::move(held); }
    // The lock was given up at the end of the block above. Joining while it was still held would
    // wait forever, since the writer needs it to finish.
    writer.join();
    EXPECT_TRUE(done.load());

    // The write below looks its lock up by the same path, so it meets the poisoned one. It must
    // then fail before creating anything.
    auto poisoned = file_lock_for_path(t / "poisoned.ini");
    poisoned->poison_for_test();
    auto opts = kIni;
    opts.use_lock = true;
    EXPECT_EQ(atomic_write_file(t / "poisoned.ini", "[S]", opts).error(),
              "Failed to acquire file lock: poisoned lock: another task failed inside");
    EXPECT_FALSE(fs::exists(t / "poisoned.ini"));
}

}  // namespace
}  // namespace vam::test
