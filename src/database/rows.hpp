#pragma once
// Reading a query's rows into records: the one loop over a statement's rows, so that a table module
// writes only how one row reads (a function from the statement at a row to `Result<Row>`). A loop
// that does more than collect rows (one that skips unreadable rows, streams them or folds them into
// a total) stays written out where it is.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/sqlite.hpp"

namespace vam::database {

// The record a row reader makes: `Row` of its `Result<Row>`.
template <class Read>
using RowOf = typename std::invoke_result_t<Read&, Statement&>::value_type;

// Every row of a prepared and bound statement, each read by `read`; the first row that fails to
// convert fails the list.
template <class Read>
Result<std::vector<RowOf<Read>>> read_rows(Statement& st, Read&& read) {
    std::vector<RowOf<Read>> out;
    while (true) {
        VAM_TRY(bool row, st.step());
        if (!row) return out;
        VAM_TRY(auto r, read(st));
        out.push_back(std::move(r));
    }
}

// The statement's first row read by `read`, or none when it yields no row.
template <class Read>
Result<std::optional<RowOf<Read>>> read_first_row(Statement& st, Read&& read) {
    using Row = RowOf<Read>;
    VAM_TRY(bool row, st.step());
    if (!row) return std::optional<Row>{};
    VAM_TRY(Row r, read(st));
    return std::optional<Row>(std::move(r));
}

// read_rows over `sql` prepared on `conn` with the arguments bound as ?1, ?2, ...
template <class Read, class... A>
Result<std::vector<RowOf<Read>>> query_rows(Connection& conn, std::string_view sql, Read&& read,
                                            const A&... args) {
    VAM_TRY(Statement st, conn.prepare(sql));
    st.bind_all(args...);
    return read_rows(st, read);
}

// read_first_row over `sql` prepared on `conn` with the arguments bound as ?1, ?2, ...
template <class Read, class... A>
Result<std::optional<RowOf<Read>>> query_first_row(Connection& conn, std::string_view sql, Read&& read,
                                                   const A&... args) {
    VAM_TRY(Statement st, conn.prepare(sql));
    st.bind_all(args...);
    return read_first_row(st, read);
}

}  // namespace vam::database
