#pragma once
// A thin layer over the SQLite C library: a connection that owns its handle, prepared statements
// with bound parameters, and typed column reads that report a mismatch as an error text instead of
// converting silently. Every value reaches SQL as a bound parameter; only identifiers that the
// program itself names are ever put into SQL text.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vam::database {

// The error text of a query that expected a row and found none.
inline constexpr const char* kNoRows = "Query returned no rows";

// True for the error of a statement that met another connection's lock (busy or locked), also
// inside a longer error text: the database was busy, nothing is wrong with it.
bool is_busy_error(std::string_view error);

class Statement;

class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(Connection&& o) noexcept;
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file for reading and writing, creating it when missing. No settings are applied.
    static Result<Connection> open(const std::string& path);
    // Opens an existing file for reading only; a missing file is an error, never created.
    static Result<Connection> open_read_only(const std::string& path);

    bool is_open() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements without parameters (results are discarded).
    Status execute_batch(std::string_view sql);
    // Prepares one statement; failure is the database's own message. A statement is prepared once
    // per connection and kept, keyed by its text (the most recently used kKeptStatements of them):
    // it is reset (its bindings cleared) when the returned statement goes, instead of finalized. A
    // use while an earlier one is still held gets a statement of its own. The statement must not
    // outlive the connection.
    Result<Statement> prepare(std::string_view sql);
    static constexpr std::size_t kKeptStatements = 128;
    // The name of prepare from when only some statements were kept.
    Result<Statement> prepare_kept(std::string_view sql);

    // Prepares, binds the arguments as ?1, ?2, ... and runs one statement to its end.
    // Returns the number of rows it changed.
    template <class... A>
    Result<int> execute(std::string_view sql, const A&... args);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    bool in_transaction() const;  // false in autocommit mode
    // The text of the most recent error on this connection.
    std::string last_error() const;
    // The database file's full path; empty for an in-memory or temporary database.
    std::string file_path() const;

    // Closes the connection (its kept statements finalized) unless a statement of it is still held,
    // which means it is in use: then nothing changes. True when it is closed now or was already.
    bool close_if_idle();

  private:
    friend class ShortRun;
    struct KeptStatement {
        std::string sql;
        sqlite3_stmt* st = nullptr;
        bool in_use = false;
        std::uint64_t last_use = 0;
    };
    Result<Statement> prepare_own(std::string_view sql, int flags);
    // The busy timeout the connection was given (read once), which a short run puts back.
    int busy_timeout_ms();
    explicit Connection(sqlite3* db);
    static Result<Connection> open_with_flags(const std::string& path, int flags);
    void close();
    sqlite3* db_ = nullptr;
    // Each behind its own pointer, so that a statement's mark stays where it is when the connection moves.
    std::vector<std::unique_ptr<KeptStatement>> kept_;
    std::uint64_t uses_ = 0;
    int busy_timeout_ms_ = -1;
};

// A run of a caller's work on a connection, watched. A Watch run only notes what the work did: a
// commit, and its time. A Cut run is one on a thread that must not wait (a runtime worker): the
// first commit, a statement that would wait on another connection's lock, or a statement still
// running past `budget` cuts it; the statement fails at once, so does every later commit, and an
// open transaction is rolled back at the end, so a cut run has changed nothing in the database and
// its outcome is to be dropped for a whole run elsewhere.
class ShortRun {
  public:
    enum class Mode { Watch, Cut };
    ShortRun(Connection& conn, Mode mode, std::chrono::microseconds budget);
    ~ShortRun();
    ShortRun(const ShortRun&) = delete;
    ShortRun& operator=(const ShortRun&) = delete;

    bool cut() const { return cut_; }
    bool committed() const { return committed_; }
    // True when the run so far took longer than its budget.
    bool over_budget() const { return std::chrono::steady_clock::now() > deadline_; }

  private:
    static int on_progress(void* self);
    static int on_commit(void* self);
    static int on_busy(void* self, int count);

    Connection& conn_;
    Mode mode_;
    std::chrono::steady_clock::time_point deadline_;
    bool cut_ = false;
    bool committed_ = false;
};

// Binding: a failure (a value out of range) is remembered and reported by the next step().
class Statement {
  public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& o) noexcept
        : st_(std::exchange(o.st_, nullptr)),
          db_(o.db_),
          bind_error_(std::move(o.bind_error_)),
          kept_in_use_(std::exchange(o.kept_in_use_, nullptr)) {}
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, std::uint64_t v);  // above the signed 64-bit range: an error
    Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, unsigned v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, long long v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, unsigned long long v) { return bind(index, static_cast<std::uint64_t>(v)); }
    Statement& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
    Statement& bind(int index, double v);
    Statement& bind(int index, std::string_view v);
    Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    template <class T>
    Statement& bind(int index, const std::optional<T>& v) {
        if (!v) return bind(index, nullptr);
        return bind(index, *v);
    }
    // Binds the arguments as ?1, ?2, ...
    template <class... A>
    Statement& bind_all(const A&... args) {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Advances: true when a row is ready, false when the statement has finished.
    Result<bool> step();
    // Steps to the end, ignoring any rows.
    Status run();
    // Steps once and fails with kNoRows when there is no row.
    Status step_row();
    // Makes the statement ready to run again (bindings are kept until bound anew).
    void reset();

    int column_count() const;
    std::string column_name(int i) const;
    bool is_null(int i) const;

    // Typed reads of the current row. NULL or another storage class is an error; so is an integer
    // outside the target's range.
    Result<std::int64_t> get_i64(int i) const;
    Result<std::int32_t> get_i32(int i) const;
    Result<bool> get_bool(int i) const;  // a 32-bit integer, true when non-zero
    Result<double> get_f64(int i) const;
    Result<std::string> get_text(int i) const;
    // The text without a copy, valid until the next step or reset (the failures of `get_text`).
    Result<std::string_view> get_text_view(int i) const;
    Result<std::optional<std::string>> get_opt_text(int i) const;
    Result<std::optional<std::int64_t>> get_opt_i64(int i) const;
    // As get_text and get_opt_text, into a string that an earlier row filled, whose storage it
    // keeps: a list read again and again into the same records allocates nothing once they exist.
    Status read_text(int i, std::string& out) const;
    Status read_opt_text(int i, std::optional<std::string>& out) const;

    sqlite3_stmt* handle() const { return st_; }

  private:
    friend class Connection;
    Statement(sqlite3_stmt* st, sqlite3* db, bool* kept_in_use = nullptr)
        : st_(st), db_(db), kept_in_use_(kept_in_use) {}
    Err column_type_error(int i, const char* wanted) const;
    void remember(int rc);
    // Finalizes the statement, or hands a kept one back to its connection.
    void release();

    sqlite3_stmt* st_ = nullptr;
    sqlite3* db_ = nullptr;
    std::string bind_error_;
    // The connection's mark of a kept statement in use; none for a statement of its own.
    bool* kept_in_use_ = nullptr;
};

template <class... A>
Result<int> Connection::execute(std::string_view sql, const A&... args) {
    VAM_TRY(Statement st, prepare(sql));
    st.bind_all(args...);
    VAM_TRY_VOID(st.run());
    return changes();
}

// A transaction that rolls back unless committed. On a connection already inside a transaction it
// nests as a savepoint. A new transaction takes the write lock at once (BEGIN IMMEDIATE), so a
// read-then-write inside it can never be overtaken by another connection's write.
class Transaction {
  public:
    static Result<Transaction> begin(Connection& conn);
    Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)), nested_(o.nested_) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

  private:
    Transaction(Connection& c, bool nested) : conn_(&c), nested_(nested) {}
    Connection* conn_;
    bool nested_;
};

// One read transaction for a read of several statements, so that they see one state of the file
// and take the file's read lock once. Ends when it goes (a read has nothing to commit); inside
// another transaction it adds nothing.
class ReadTransaction {
  public:
    static Result<ReadTransaction> begin(Connection& conn);
    ReadTransaction(ReadTransaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
    ReadTransaction& operator=(ReadTransaction&&) = delete;
    ~ReadTransaction();

  private:
    explicit ReadTransaction(Connection* c) : conn_(c) {}
    Connection* conn_;
};

// The names of a table's columns, in order ("PRAGMA table_info").
Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view table);
// Steps a bound query once: true when it yields a row. The statement is reset afterwards, bindings
// kept. The seeding steps use it to offer a seed row to its INSERT OR IGNORE only when the row is
// missing: an ignored insert still advances an AUTOINCREMENT table's counter in sqlite_sequence, so a
// start that finds every seeded row would otherwise change the file.
Result<bool> yields_row(Statement& st);
// Every connection open now, the oldest first. The pointers are valid only while no connection is
// opened, moved or closed elsewhere: this is for the program's end (database/closing.hpp).
std::vector<Connection*> open_connections();

// True when the statement compiles, which is how an optional column is probed without running anything.
bool statement_compiles(Connection& conn, std::string_view sql);
// Adds a column when a probe "SELECT <column> FROM <table> LIMIT 1" does not compile (for whatever
// reason); true when the column was added. Table and column are the program's own names.
Result<bool> add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                                   std::string_view definition);
// Runs "ALTER TABLE <table> ADD COLUMN <definition>" and ignores its outcome: the migrations that
// rely on the duplicate-column failure of a column that is already there.
void try_add_column(Connection& conn, std::string_view table, std::string_view definition);
// An identifier in double quotes, for names the program itself chose.
std::string quote_identifier(std::string_view name);

// One line to standard output: progress notes of migrations that are meant for a watching operator
// rather than for the log.
void print_line(std::string_view line);

}  // namespace vam::database
