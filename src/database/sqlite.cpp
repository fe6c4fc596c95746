#include "database/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

namespace vam::database {

namespace {

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace

// ---- Connection

namespace {

// Every open connection of the process, so that its end can close each one, wherever it is held (a
// task that will never run again among them). Never destroyed: connections held by static objects
// close after every other static is gone.
struct OpenList {
    std::mutex m;
    std::vector<Connection*> open;
};

OpenList& open_list() {
    static auto* list = new OpenList;
    return *list;
}

void listed(Connection* c) {
    auto& list = open_list();
    std::lock_guard l(list.m);
    list.open.push_back(c);
}

void unlisted(Connection* c) {
    auto& list = open_list();
    std::lock_guard l(list.m);
    std::erase(list.open, c);
}

void relisted(Connection* from, Connection* to) {
    auto& list = open_list();
    std::lock_guard l(list.m);
    std::replace(list.open.begin(), list.open.end(), from, to);
}

}  // namespace

Connection::Connection(sqlite3* db) : db_(db) {
    listed(this);
}

Connection::Connection(Connection&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)),
      kept_(std::move(o.kept_)),
      uses_(o.uses_),
      busy_timeout_ms_(o.busy_timeout_ms_) {
    if (db_) relisted(&o, this);
}

Connection::~Connection() {
    close();
}

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        close();
        db_ = std::exchange(o.db_, nullptr);
        kept_ = std::move(o.kept_);
        uses_ = o.uses_;
        busy_timeout_ms_ = o.busy_timeout_ms_;
        if (db_) relisted(&o, this);
    }
    return *this;
}

void Connection::close() {
    for (const auto& k : kept_) sqlite3_finalize(k->st);
    kept_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        unlisted(this);
    }
    db_ = nullptr;
}

bool Connection::close_if_idle() {
    for (const auto& k : kept_)
        if (k->in_use) return false;
    // A statement of the caller's own (one prepared while the kept one was held) is in use as well.
    for (sqlite3_stmt* st = db_ ? sqlite3_next_stmt(db_, nullptr) : nullptr; st;
         st = sqlite3_next_stmt(db_, st)) {
        const bool kept =
            std::any_of(kept_.begin(), kept_.end(), [st](const auto& k) { return k->st == st; });
        if (!kept) return false;
    }
    close();
    return true;
}

std::vector<Connection*> open_connections() {
    auto& list = open_list();
    std::lock_guard l(list.m);
    return list.open;
}

bool is_busy_error(std::string_view error) {
    for (int code : {SQLITE_BUSY, SQLITE_LOCKED})
        if (error.find(sqlite3_errstr(code)) != std::string_view::npos) return true;
    return false;
}

Result<Connection> Connection::open_with_flags(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (db) sqlite3_close_v2(db);
        return err(std::move(text));
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

// Every connection of the program is used by one thread at a time, behind its owner's lock (the
// command connection, the manager's read and write connections) or by the one task that opened
// it, so SQLite's own per-connection mutex would only be taken again on every call.
constexpr int kOneThreadAtATime = SQLITE_OPEN_NOMUTEX;

Result<Connection> Connection::open(const std::string& path) {
    return open_with_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOneThreadAtATime);
}

Result<Connection> Connection::open_read_only(const std::string& path) {
    return open_with_flags(path, SQLITE_OPEN_READONLY | kOneThreadAtATime);
}

Status Connection::execute_batch(std::string_view sql) {
    if (!db_) return err("database connection is closed");
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string out = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return err(std::move(out));
    }
    return {};
}

Result<Statement> Connection::prepare_own(std::string_view sql, int flags) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &st, nullptr);
    if (rc != SQLITE_OK) {
        if (st) sqlite3_finalize(st);
        return err(sqlite3_errmsg(db_));
    }
    if (!st) return err("statement is empty");
    return Statement(st, db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
    if (!db_) return err("database connection is closed");
    ++uses_;
    KeptStatement* oldest = nullptr;
    for (const auto& k : kept_) {
        if (k->sql == sql) {
            if (k->in_use) return prepare_own(sql, 0);
            k->in_use = true;
            k->last_use = uses_;
            return Statement(k->st, db_, &k->in_use);
        }
        if (!k->in_use && (!oldest || k->last_use < oldest->last_use)) oldest = k.get();
    }
    VAM_TRY(Statement st, prepare_own(sql, SQLITE_PREPARE_PERSISTENT));
    KeptStatement* slot = nullptr;
    if (kept_.size() < kKeptStatements) {
        slot = kept_.emplace_back(std::make_unique<KeptStatement>()).get();
    } else if (oldest) {
        sqlite3_finalize(oldest->st);
        slot = oldest;
    } else {
        return st;  // every kept statement is held: this one is the caller's own
    }
    *slot = KeptStatement{std::string(sql), std::exchange(st.st_, nullptr), true, uses_};
    return Statement(slot->st, db_, &slot->in_use);
}

Result<Statement> Connection::prepare_kept(std::string_view sql) {
    return prepare(sql);
}

int Connection::busy_timeout_ms() {
    if (busy_timeout_ms_ < 0) {
        sqlite3_stmt* st = nullptr;
        busy_timeout_ms_ = 0;
        if (sqlite3_prepare_v2(db_, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            busy_timeout_ms_ = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    return busy_timeout_ms_;
}

std::int64_t Connection::last_insert_rowid() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Connection::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

bool Connection::in_transaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

std::string Connection::last_error() const {
    return db_ ? sqlite3_errmsg(db_) : "database connection is closed";
}

std::string Connection::file_path() const {
    const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
    return name ? name : "";
}

// ---- ShortRun

// How often a running statement looks at its run's budget, in virtual machine steps: a look at the
// clock costs about as much as a few dozen steps.
constexpr int kStepsBetweenLooks = 1000;

ShortRun::ShortRun(Connection& conn, Mode mode, std::chrono::microseconds budget)
    : conn_(conn), mode_(mode), deadline_(std::chrono::steady_clock::now() + budget) {
    sqlite3* db = conn_.handle();
    if (!db) return;
    sqlite3_commit_hook(db, &ShortRun::on_commit, this);
    if (mode_ != Mode::Cut) return;
    (void)conn_.busy_timeout_ms();
    sqlite3_progress_handler(db, kStepsBetweenLooks, &ShortRun::on_progress, this);
    sqlite3_busy_handler(db, &ShortRun::on_busy, this);
}

ShortRun::~ShortRun() {
    sqlite3* db = conn_.handle();
    if (!db) return;
    sqlite3_commit_hook(db, nullptr, nullptr);
    if (mode_ != Mode::Cut) return;
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_busy_timeout(db, conn_.busy_timeout_ms());
    if (cut_ && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int ShortRun::on_progress(void* self) {
    auto* run = static_cast<ShortRun*>(self);
    if (!run->cut_ && run->over_budget()) run->cut_ = true;
    return run->cut_ ? 1 : 0;
}

int ShortRun::on_commit(void* self) {
    auto* run = static_cast<ShortRun*>(self);
    if (run->mode_ != Mode::Cut) {
        run->committed_ = true;
        return 0;
    }
    run->cut_ = true;
    return 1;  // the commit becomes a rollback
}

int ShortRun::on_busy(void* self, int) {
    static_cast<ShortRun*>(self)->cut_ = true;
    return 0;  // fail at once with SQLITE_BUSY
}

// ---- Statement

Statement::~Statement() {
    release();
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        release();
        st_ = std::exchange(o.st_, nullptr);
        db_ = o.db_;
        bind_error_ = std::move(o.bind_error_);
        kept_in_use_ = std::exchange(o.kept_in_use_, nullptr);
    }
    return *this;
}

void Statement::release() {
    if (!st_) return;
    if (kept_in_use_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        *std::exchange(kept_in_use_, nullptr) = false;
    } else {
        sqlite3_finalize(st_);
    }
    st_ = nullptr;
}

void Statement::remember(int rc) {
    if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errmsg(db_);
}

Statement& Statement::bind(int index, std::nullptr_t) {
    remember(sqlite3_bind_null(st_, index));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t v) {
    remember(sqlite3_bind_int64(st_, index, v));
    return *this;
}

Statement& Statement::bind(int index, std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        if (bind_error_.empty())
            bind_error_ = "Integer " + std::to_string(v) +
                          " is out of range for a database integer (parameter " + std::to_string(index) + ")";
        return *this;
    }
    return bind(index, static_cast<std::int64_t>(v));
}

Statement& Statement::bind(int index, double v) {
    remember(sqlite3_bind_double(st_, index, v));
    return *this;
}

Statement& Statement::bind(int index, std::string_view v) {
    remember(sqlite3_bind_text64(st_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Result<bool> Statement::step() {
    if (!bind_error_.empty()) return err(bind_error_);
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return err(sqlite3_errmsg(db_));
}

Status Statement::run() {
    while (true) {
        VAM_TRY(bool row, step());
        if (!row) return {};
    }
}

Status Statement::step_row() {
    VAM_TRY(bool row, step());
    if (!row) return err(kNoRows);
    return {};
}

void Statement::reset() {
    sqlite3_reset(st_);
    bind_error_.clear();
}

int Statement::column_count() const {
    return sqlite3_column_count(st_);
}

std::string Statement::column_name(int i) const {
    const char* n = sqlite3_column_name(st_, i);
    return n ? n : "";
}

bool Statement::is_null(int i) const {
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

Err Statement::column_type_error(int i, const char* wanted) const {
    return err("Invalid column type " + std::string(storage_class_name(sqlite3_column_type(st_, i))) +
               " at index: " + std::to_string(i) + ", name: " + column_name(i) + " (expected " + wanted +
               ")");
}

Result<std::int64_t> Statement::get_i64(int i) const {
    if (sqlite3_column_type(st_, i) != SQLITE_INTEGER) return column_type_error(i, "INTEGER");
    return static_cast<std::int64_t>(sqlite3_column_int64(st_, i));
}

Result<std::int32_t> Statement::get_i32(int i) const {
    VAM_TRY(std::int64_t v, get_i64(i));
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return err("Integer " + std::to_string(v) + " out of range at index " + std::to_string(i));
    return static_cast<std::int32_t>(v);
}

Result<bool> Statement::get_bool(int i) const {
    VAM_TRY(std::int32_t v, get_i32(i));
    return v != 0;
}

Result<double> Statement::get_f64(int i) const {
    const int type = sqlite3_column_type(st_, i);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return column_type_error(i, "REAL");
    return sqlite3_column_double(st_, i);
}

Result<std::string> Statement::get_text(int i) const {
    VAM_TRY(const std::string_view v, get_text_view(i));
    return std::string(v);
}

Result<std::string_view> Statement::get_text_view(int i) const {
    if (sqlite3_column_type(st_, i) != SQLITE_TEXT) return column_type_error(i, "TEXT");
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    const int n = sqlite3_column_bytes(st_, i);
    return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

Result<std::optional<std::string>> Statement::get_opt_text(int i) const {
    if (is_null(i)) return std::optional<std::string>{};
    VAM_TRY(std::string v, get_text(i));
    return std::optional<std::string>(std::move(v));
}

Status Statement::read_text(int i, std::string& out) const {
    VAM_TRY(const std::string_view v, get_text_view(i));
    out.assign(v);
    return {};
}

Status Statement::read_opt_text(int i, std::optional<std::string>& out) const {
    if (is_null(i)) {
        out.reset();
        return {};
    }
    if (!out) out.emplace();
    return read_text(i, *out);
}

Result<std::optional<std::int64_t>> Statement::get_opt_i64(int i) const {
    if (is_null(i)) return std::optional<std::int64_t>{};
    VAM_TRY(std::int64_t v, get_i64(i));
    return std::optional<std::int64_t>(v);
}

// ---- Transaction

Result<Transaction> Transaction::begin(Connection& conn) {
    const bool nested = conn.in_transaction();
    VAM_TRY_VOID(conn.execute_batch(nested ? "SAVEPOINT vam_nested" : "BEGIN IMMEDIATE"));
    return Transaction(conn, nested);
}

Status Transaction::commit() {
    if (!conn_) return {};
    Connection* c = std::exchange(conn_, nullptr);
    auto s = c->execute_batch(nested_ ? "RELEASE vam_nested" : "COMMIT");
    if (!s.ok()) {
        // A failed commit leaves the transaction open; undo it so the connection stays usable.
        (void)c->execute_batch(nested_ ? "ROLLBACK TO vam_nested; RELEASE vam_nested" : "ROLLBACK");
    }
    return s;
}

Transaction::~Transaction() {
    if (conn_)
        (void)conn_->execute_batch(nested_ ? "ROLLBACK TO vam_nested; RELEASE vam_nested" : "ROLLBACK");
}

Result<ReadTransaction> ReadTransaction::begin(Connection& conn) {
    if (conn.in_transaction()) return ReadTransaction(nullptr);
    VAM_TRY_VOID(conn.execute("BEGIN"));
    return ReadTransaction(&conn);
}

ReadTransaction::~ReadTransaction() {
    // COMMIT and ROLLBACK end a read alike; ROLLBACK also undoes what a misused one wrote.
    if (conn_ && conn_->in_transaction()) (void)conn_->execute("ROLLBACK");
}

// ---- Helpers

Result<std::vector<std::string>> table_columns(Connection& conn, std::string_view table) {
    VAM_TRY(Statement st, conn.prepare("PRAGMA table_info(" + quote_identifier(table) + ")"));
    std::vector<std::string> names;
    while (true) {
        VAM_TRY(bool row, st.step());
        if (!row) break;
        if (auto name = st.get_text(1); name.ok()) names.push_back(std::move(name).value());
    }
    return names;
}

Result<bool> yields_row(Statement& st) {
    auto row = st.step();
    st.reset();
    return row;
}

bool statement_compiles(Connection& conn, std::string_view sql) {
    // Compiled afresh: a kept statement compiled against the schema of its first use.
    sqlite3_stmt* st = nullptr;
    const bool ok = conn.handle() &&
                    sqlite3_prepare_v2(conn.handle(), sql.data(), static_cast<int>(sql.size()), &st,
                                       nullptr) == SQLITE_OK &&
                    st;
    sqlite3_finalize(st);
    return ok;
}

Result<bool> add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                                   std::string_view definition) {
    const std::string probe = "SELECT " + std::string(column) + " FROM " + std::string(table) + " LIMIT 1";
    if (statement_compiles(conn, probe)) return false;
    VAM_TRY_VOID(
        conn.execute_batch("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(definition)));
    return true;
}

void try_add_column(Connection& conn, std::string_view table, std::string_view definition) {
    (void)conn.execute_batch("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(definition));
}

std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void print_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vam::database
