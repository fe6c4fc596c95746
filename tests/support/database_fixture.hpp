#pragma once
// A database file of its own for each test, in a temporary folder that the test removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/schema.hpp"
#include "database/sqlite.hpp"
#include "temp_dir.hpp"

namespace vam::test {

// The text of one value of a query's first row ("NULL" for NULL), for compact expectations.
inline std::string query_text(database::Connection& conn, const std::string& sql) {
    auto st = conn.prepare(sql);
    if (!st.ok()) return "prepare failed: " + st.error();
    auto row = st->step();
    if (!row.ok()) return "step failed: " + row.error();
    if (!*row) return "no row";
    if (st->is_null(0)) return "NULL";
    if (auto i = st->get_i64(0); i.ok()) return std::to_string(*i);
    return st->get_text(0).value_or("?");
}

// Every row of a query, columns joined by "|" and rows by "\n".
inline std::string query_rows(database::Connection& conn, const std::string& sql) {
    auto st = conn.prepare(sql);
    if (!st.ok()) return "prepare failed: " + st.error();
    std::string out;
    while (true) {
        auto row = st->step();
        if (!row.ok()) return out + "step failed: " + row.error();
        if (!*row) return out;
        if (!out.empty()) out += "\n";
        for (int i = 0; i < st->column_count(); ++i) {
            if (i) out += "|";
            if (st->is_null(i))
                out += "NULL";
            else if (auto n = st->get_i64(i); n.ok())
                out += std::to_string(*n);
            else
                out += st->get_text(i).value_or("?");
        }
    }
}

inline void exec(database::Connection& conn, const std::string& sql) {
    auto s = conn.execute_batch(sql);
    ASSERT_TRUE(s.ok()) << s.error() << "\n" << sql;
}

// A freshly initialised database in its own folder.
struct Db {
    TempDir dir{"db-test"};
    std::string path = dir.file(database::kDatabaseFileName);
    database::Connection conn;
    Db() {
        auto c = database::init_database(path);
        if (!c.ok())
            ADD_FAILURE() << c.error();
        else
            conn = std::move(c).value();
    }
};

}  // namespace vam::test

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "logging/log.hpp"
#include "logging/logging.hpp"

namespace vam::test {

// Collects the messages that one module logs, for as long as it lives: at the module's level, or
// at `level` (debug, say) while the capture lives. Made without a module, every line of every
// module at its level: what the daily file gets.
class LogCapture {
  public:
    explicit LogCapture(std::string_view module,
                        std::optional<spdlog::level::level_enum> level = std::nullopt)
        : logger_(logging::module_logger(module)), level_(logger_->level()) {
        logger_->sinks().push_back(sink_);
        if (level) logger_->set_level(*level);
    }
    LogCapture() { logging::add_log_tap(sink_); }
    ~LogCapture() {
        if (!logger_) {
            logging::remove_log_tap(sink_);
            return;
        }
        logger_->set_level(level_);
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::vector<std::string> lines() const { return sink_->lines(); }
    bool contains(std::string_view text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

  private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
      public:
        std::vector<std::string> lines() {
            std::lock_guard l(mutex_);
            return lines_;
        }

      protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines_.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}

      private:
        std::vector<std::string> lines_;
    };
    spdlog::logger* logger_ = nullptr;
    spdlog::level::level_enum level_ = spdlog::level::info;
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace vam::test
