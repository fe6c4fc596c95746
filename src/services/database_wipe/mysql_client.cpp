#include "services/database_wipe/mysql_client.hpp"

#include <mysql.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "runtime/asio.hpp"
#include "runtime/runtime.hpp"

namespace vam::mysql {

struct Connection::Handle {
    MYSQL* db = nullptr;
    ~Handle() {
        if (db) mysql_close(db);
    }
    std::string error() const { return mysql_error(db); }
};

namespace {

// The library's global state is set up once, before any thread makes a handle.
void init_library() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

unsigned int seconds_of(std::chrono::seconds s) {
    return static_cast<unsigned int>(s.count());
}

}  // namespace

Connection::Connection(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

namespace {

// The resolver's answer within `limit`. The look-up answers whenever it ends; past the limit its
// answer finds nobody waiting and is dropped.
Result<std::vector<std::string>> resolve_within(const std::string& host,
                                                std::chrono::steady_clock::duration limit,
                                                const NameResolver& resolve) {
    // An address needs no look-up.
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) return std::vector<std::string>{address.to_string()};
    struct Answer {
        std::mutex m;
        std::condition_variable cv;
        std::optional<Result<std::vector<std::string>>> addresses;
    };
    auto answer = std::make_shared<Answer>();
    ResolveDone done = [answer](Result<std::vector<std::string>> found) {
        std::lock_guard l(answer->m);
        if (!answer->addresses) answer->addresses.emplace(std::move(found));
        answer->cv.notify_all();
    };
    if (resolve)
        resolve(host, limit, std::move(done));
    else
        system_resolve(host, limit, std::move(done));
    std::unique_lock l(answer->m);
    if (!answer->cv.wait_for(l, limit, [&] { return answer->addresses.has_value(); }))
        return err("Unknown server host '" + host + "': the name look-up did not end within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
    return std::move(*answer->addresses);
}

}  // namespace

void system_resolve(const std::string& host, std::chrono::steady_clock::duration limit, ResolveDone done) {
    // The resolver and its timer on one strand: the runtime's context runs on several threads.
    struct LookUp {
        explicit LookUp(asio::io_context& io)
            : strand(asio::make_strand(io)), resolver(strand), timer(strand) {}
        asio::strand<asio::io_context::executor_type> strand;
        asio::ip::tcp::resolver resolver;
        asio::steady_timer timer;
    };
    auto look_up = std::make_shared<LookUp>(Runtime::get().io());
    // The system's look-ups run one at a time on the context's resolver thread and cannot be cut
    // short; one that waits behind a look-up that does not end is dropped at its limit instead of
    // running for nobody.
    asio::dispatch(look_up->strand, [look_up, host, limit, done = std::move(done)]() mutable {
        look_up->timer.expires_after(limit);
        look_up->timer.async_wait([look_up](const boost::system::error_code& e) {
            if (!e) look_up->resolver.cancel();
        });
        look_up->resolver.async_resolve(
            host, "",
            [look_up, host, done = std::move(done)](const boost::system::error_code& e,
                                                    const asio::ip::tcp::resolver::results_type& results) {
                look_up->timer.cancel();
                if (e) return done(err("Unknown server host '" + host + "' (" + e.message() + ")"));
                std::vector<std::string> out;
                for (const auto& entry : results) {
                    auto address = entry.endpoint().address().to_string();
                    if (std::find(out.begin(), out.end(), address) == out.end())
                        out.push_back(std::move(address));
                }
                if (out.empty()) return done(err("Unknown server host '" + host + "'"));
                done(std::move(out));
            });
    });
}

Result<Connection> Connection::open(const ConnectParams& params, const Limits& limits) {
    init_library();
    const auto deadline = std::chrono::steady_clock::now() + limits.connect;
    // The client library's own look-up knows no time limit; it is given an address instead.
    VAM_TRY(const auto addresses, resolve_within(params.host, limits.connect, limits.resolve));
    std::string failure = "Unknown server host '" + params.host + "'";
    for (const auto& address : addresses) {
        const auto left =
            std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto h = std::make_unique<Handle>();
        h->db = mysql_init(nullptr);
        if (!h->db) return err("Out of memory");
        const unsigned int protocol = MYSQL_PROTOCOL_TCP;
        const unsigned int connect = seconds_of(left);
        const unsigned int read = seconds_of(limits.read);
        const unsigned int write = seconds_of(limits.write);
        mysql_optionsv(h->db, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_optionsv(h->db, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
        mysql_optionsv(h->db, MYSQL_OPT_READ_TIMEOUT, &read);
        mysql_optionsv(h->db, MYSQL_OPT_WRITE_TIMEOUT, &write);
        mysql_optionsv(h->db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // No option file of the machine's is read: the entry alone says where and who.
        if (mysql_real_connect(h->db, address.c_str(), params.user.c_str(), params.password.c_str(),
                               params.database.c_str(), params.port, nullptr, 0))
            return Connection(std::move(h));
        failure = h->error();
        // Refused credentials or a missing database are the server's answer: no other address asks
        // another server.
        if (mysql_errno(h->db) < 2000 || mysql_errno(h->db) >= 3000) break;
    }
    return err(failure);
}

Status Connection::execute(std::string_view sql) {
    if (mysql_real_query(h_->db, sql.data(), sql.size()) != 0) return err(h_->error());
    // Drain every result set a statement may leave, so the next call finds the connection idle.
    do {
        if (MYSQL_RES* res = mysql_store_result(h_->db))
            mysql_free_result(res);
        else if (mysql_field_count(h_->db) != 0)
            return err(h_->error());
    } while (mysql_next_result(h_->db) == 0);
    if (mysql_errno(h_->db) != 0) return err(h_->error());
    return {};
}

namespace {

struct ResultSet {
    MYSQL_RES* res = nullptr;
    ~ResultSet() {
        if (res) mysql_free_result(res);
    }
};

std::string text_of(MYSQL_ROW row, unsigned long* lengths, unsigned int i) {
    if (!row[i]) return {};
    return std::string(row[i], lengths[i]);
}

}  // namespace

Result<std::optional<std::uint64_t>> Connection::query_u64(std::string_view sql) {
    if (mysql_real_query(h_->db, sql.data(), sql.size()) != 0) return err(h_->error());
    ResultSet rs{mysql_store_result(h_->db)};
    if (!rs.res) return err(h_->error());
    MYSQL_ROW row = mysql_fetch_row(rs.res);
    if (!row || mysql_num_fields(rs.res) < 1 || !row[0]) return std::optional<std::uint64_t>{};
    const std::string text = text_of(row, mysql_fetch_lengths(rs.res), 0);
    try {
        std::size_t used = 0;
        const auto n = std::stoull(text, &used);
        if (used != text.size()) return err("Not a number: " + text);
        return std::optional<std::uint64_t>(n);
    } catch (const std::exception&) {
        return err("Not a number: " + text);
    }
}

Result<std::vector<std::string>> Connection::query_first_column(std::string_view sql) {
    if (mysql_real_query(h_->db, sql.data(), sql.size()) != 0) return err(h_->error());
    ResultSet rs{mysql_store_result(h_->db)};
    if (!rs.res) return err(h_->error());
    std::vector<std::string> out;
    if (mysql_num_fields(rs.res) < 1) return out;
    while (MYSQL_ROW row = mysql_fetch_row(rs.res))
        out.push_back(text_of(row, mysql_fetch_lengths(rs.res), 0));
    return out;
}

Result<std::optional<std::pair<std::string, std::string>>> Connection::query_two_texts(std::string_view sql) {
    using Two = std::optional<std::pair<std::string, std::string>>;
    if (mysql_real_query(h_->db, sql.data(), sql.size()) != 0) return err(h_->error());
    ResultSet rs{mysql_store_result(h_->db)};
    if (!rs.res) return err(h_->error());
    MYSQL_ROW row = mysql_fetch_row(rs.res);
    if (!row || mysql_num_fields(rs.res) < 2) return Two{};
    auto* lengths = mysql_fetch_lengths(rs.res);
    return Two(std::pair(text_of(row, lengths, 0), text_of(row, lengths, 1)));
}

Status Connection::for_each_row(std::string_view sql,
                                const std::function<Status(const std::vector<Value>&)>& on_row) {
    if (mysql_real_query(h_->db, sql.data(), sql.size()) != 0) return err(h_->error());
    // Rows come one at a time off the socket: a table of any size takes one row of memory.
    ResultSet rs{mysql_use_result(h_->db)};
    if (!rs.res) return err(h_->error());
    const unsigned int columns = mysql_num_fields(rs.res);
    std::vector<Value> values(columns);
    Status failed;
    while (MYSQL_ROW row = mysql_fetch_row(rs.res)) {
        auto* lengths = mysql_fetch_lengths(rs.res);
        for (unsigned int i = 0; i < columns; ++i)
            values[i] = row[i] ? Value(std::string_view(row[i], lengths[i])) : Value{};
        if (failed.ok()) failed = on_row(values);
        // A handler's failure still reads the rest off the socket, so the connection stays usable.
    }
    if (mysql_errno(h_->db) != 0) return err(h_->error());
    return failed;
}

std::string Connection::literal(std::string_view text) {
    std::string out(text.size() * 2 + 1, '\0');
    const auto n = mysql_real_escape_string(h_->db, out.data(), text.data(), text.size());
    out.resize(n);
    return "'" + out + "'";
}

std::string quote_identifier(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

}  // namespace vam::mysql
