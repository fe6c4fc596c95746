// How many times start-up makes the database file durable through SQLite: a fresh file is built
// apart and moved into place, an existing one is brought up to date without a write. Counted by a
// pass-through file layer that SQLite uses for every file while the test runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../support/database_fixture.hpp"

namespace vam::test {
namespace {

// Global because SQLite calls the file layer through plain function pointers, which cannot carry
// captured state. Atomic so that syncs from several threads are counted correctly.
std::atomic<int> g_syncs{0};
// The file layer that does the work. CountedSyncs sets it before registering the counter, and all
// the forwarding functions rely on it.
sqlite3_vfs* g_real = nullptr;

struct CountingFile {
    // Must stay the first member: SQLite knows only a sqlite3_file pointer, and real_of() casts
    // that pointer back to this struct.
    sqlite3_file base;
    sqlite3_file* real;  // placed right after this struct in the same allocation
};

sqlite3_file* real_of(sqlite3_file* f) {
    return reinterpret_cast<CountingFile*>(f)->real;
}

// The entries are matched by position, so their order must be that of sqlite3_io_methods. Version
// 3 tells SQLite that the shared memory calls, which WAL needs, and the fetch calls are present.
// The real file must offer them as well, since each call is passed straight on.
const sqlite3_io_methods kCountingMethods = {
    3,
    [](sqlite3_file* f) {
        auto* real = real_of(f);
        return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
        return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
    },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 s) { return real_of(f)->pMethods->xTruncate(real_of(f), s); },
    [](sqlite3_file* f, int flags) {
        // Counts the request and not its outcome, so a sync that fails is included.
        ++g_syncs;
        return real_of(f)->pMethods->xSync(real_of(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* s) { return real_of(f)->pMethods->xFileSize(real_of(f), s); },
    [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); },
    [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); },
    [](sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); },
    [](sqlite3_file* f, int op, void* a) { return real_of(f)->pMethods->xFileControl(real_of(f), op, a); },
    [](sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); },
    [](sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); },
    [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
        return real_of(f)->pMethods->xShmMap(real_of(f), p, s, e, m);
    },
    [](sqlite3_file* f, int o, int n, int fl) {
        return real_of(f)->pMethods->xShmLock(real_of(f), o, n, fl);
    },
    [](sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); },
    [](sqlite3_file* f, int d) { return real_of(f)->pMethods->xShmUnmap(real_of(f), d); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
        return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
    },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return real_of(f)->pMethods->xUnfetch(real_of(f), o, p);
    },
};

int counting_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    auto* f = reinterpret_cast<CountingFile*>(file);
    // One past the struct is the first byte of the extra room that `szOsFile` reserves for the
    // real file.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    // Cleared so that `pMethods` is null if the real open fails before setting it. The line that
    // chooses the outer methods depends on that.
    std::memset(f->real, 0, g_real->szOsFile);
    // The real layer receives itself and its own file, never the wrapper, because it uses fields
    // that the wrapper does not have.
    int rc = g_real->xOpen(g_real, name, f->real, flags, out_flags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open.
    f->base.pMethods = f->real->pMethods ? &kCountingMethods : nullptr;
    return rc;
}

// Every file SQLite opens during the test goes through the counter.
class CountedSyncs {
  public:
    CountedSyncs() {
        g_real = sqlite3_vfs_find(nullptr);
        // Starts as a full copy, so limits such as the longest path name stay those of the real
        // layer. The fields below are then replaced one by one.
        vfs_ = *g_real;
        vfs_.zName = "counting";
        // SQLite allocates this many bytes for each file, enough for the wrapper followed directly
        // by the real file.
        vfs_.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_real->szOsFile;
        vfs_.pAppData = nullptr;
        vfs_.xOpen = counting_open;
        // The remaining calls take the vfs itself; they must see the real one.
        vfs_.xDelete = [](sqlite3_vfs*, const char* n, int d) { return g_real->xDelete(g_real, n, d); };
        vfs_.xAccess = [](sqlite3_vfs*, const char* n, int f, int* r) {
            return g_real->xAccess(g_real, n, f, r);
        };
        vfs_.xFullPathname = [](sqlite3_vfs*, const char* n, int s, char* o) {
            return g_real->xFullPathname(g_real, n, s, o);
        };
        vfs_.xDlOpen = [](sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); };
        vfs_.xDlError = [](sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); };
        vfs_.xDlSym = [](sqlite3_vfs*, void* h, const char* s) { return g_real->xDlSym(g_real, h, s); };
        vfs_.xDlClose = [](sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); };
        vfs_.xRandomness = [](sqlite3_vfs*, int n, char* o) { return g_real->xRandomness(g_real, n, o); };
        vfs_.xSleep = [](sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); };
        vfs_.xCurrentTime = [](sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); };
        vfs_.xGetLastError = [](sqlite3_vfs*, int n, char* m) { return g_real->xGetLastError(g_real, n, m); };
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
            return g_real->xCurrentTimeInt64(g_real, t);
        };
        vfs_.xSetSystemCall = [](sqlite3_vfs*, const char* n, sqlite3_syscall_ptr p) {
            return g_real->xSetSystemCall(g_real, n, p);
        };
        vfs_.xGetSystemCall = [](sqlite3_vfs*, const char* n) { return g_real->xGetSystemCall(g_real, n); };
        vfs_.xNextSystemCall = [](sqlite3_vfs*, const char* n) { return g_real->xNextSystemCall(g_real, n); };
        // The 1 makes this the default layer, so code that opens a database without naming a layer
        // uses it with no change.
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~CountedSyncs() {
        // Connections opened through the counter must be closed before this runs, because their
        // files still call into it. The real layer then becomes the default again.
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(g_real, 1);
    }
    // Returns the count and resets it in one step, so each call covers only what happened since
    // the previous one.
    int take() { return g_syncs.exchange(0); }

  private:
    // SQLite keeps a pointer to this member while it is registered, so the object must stay where
    // it is.
    sqlite3_vfs vfs_{};
};

TEST(DatabaseSchemaCommits, AFreshFileIsBuiltApartAndALaterStartWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    // What a start that crashed while building left behind is replaced.
    std::ofstream(path + ".new") << "half a database";
    // Declared before the connections, so it is destroyed after them.
    CountedSyncs syncs;
    {
        // Counted while the connection is open, as at start-up: closing adds a checkpoint.
        auto conn = database::init_database(path);
        ASSERT_TRUE(conn.ok()) << conn.error();
        // An upper limit and not an exact number: building the file may sync at most three times
        // in total, however many tables and rows it creates.
        EXPECT_LE(syncs.take(), 3);
        EXPECT_EQ(query_text(*conn, "PRAGMA journal_mode"), "wal");
        // The file that was moved into place has to be complete, so the seeded settings, a table
        // and the integrity of the whole file are checked.
        EXPECT_EQ(query_text(*conn, "SELECT COUNT(*) FROM settings WHERE key = 'cache_directory'"), "1");
        EXPECT_EQ(
            query_text(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'event_scheduler_history'"),
            "1");
        EXPECT_EQ(query_text(*conn, "PRAGMA integrity_check"), "ok");
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // Throws away the syncs made by closing the first connection, so that the next count belongs
    // to the second start alone.
    syncs.take();
    auto again = database::init_database(path);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(syncs.take(), 0) << "a start on an up-to-date file makes no commits";
}

}  // namespace
}  // namespace vam::test
