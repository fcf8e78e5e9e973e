// Thin owners of SQLite's connection and prepared statements, so that every path out of a
// function finalises what it prepared.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kestavo::archive {

/// Owns a connection; closes it when destroyed.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close_v2(db); }
};

/// Owns one prepared statement; the binding and column helpers take 1-based parameter
/// indexes and 0-based column indexes as SQLite does.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    /// Prepares `sql` (kept for reuse); returns SQLite's result code.
    int prepare(sqlite3* db, std::string_view sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    /// Clears the bindings and the last run, for the next one.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    /// Runs a step: SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }

    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, std::string_view text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bindReal(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
    /// Binds a value, or NULL when there is none.
    template <typename T> void bindOptional(int i, const std::optional<T>& v) {
        if (v && std::is_floating_point_v<T>)
            bindReal(i, static_cast<double>(*v));
        else if (v)
            bind(i, static_cast<std::int64_t>(*v));
        else
            sqlite3_bind_null(stmt_, i);
    }
    void bindBlob(int i, std::string_view bytes) {
        if (bytes.empty())
            sqlite3_bind_null(stmt_, i);
        else
            sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
    }

    std::int64_t integer(int c) const { return sqlite3_column_int64(stmt_, c); }
    double real(int c) const { return sqlite3_column_double(stmt_, c); }
    bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    std::string_view text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string_view();
    }
    const void* blob(int c) const { return sqlite3_column_blob(stmt_, c); }
    int bytes(int c) const { return sqlite3_column_bytes(stmt_, c); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace kestavo::archive
