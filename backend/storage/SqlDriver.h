#pragma once
// Internal: the little a storage needs from a SQL database. Statements use $1, $2, … placeholders;
// each driver maps them to its own form.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Korvane::Backend {

using SqlParam = std::variant<std::int64_t, std::string>;

struct SqlRow {
    std::vector<std::optional<std::string>> Columns;
    const std::string& Text(std::size_t i) const;  // "" for NULL
    std::int64_t Int(std::size_t i) const;         // 0 for NULL
    bool IsNull(std::size_t i) const { return !Columns.at(i).has_value(); }
};

struct SqlResult {
    std::vector<SqlRow> Rows;
    std::int64_t Affected = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

class SqlTx {
public:
    virtual ~SqlTx() = default;
    virtual SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
};

class SqlDriver {
public:
    virtual ~SqlDriver() = default;
    // Runs fn in one write transaction: committed and durable when Transact returns, rolled back
    // when fn throws (the exception goes on). Drivers may rerun fn after a serialisation conflict.
    virtual void Transact(const std::function<void(SqlTx&)>& fn) = 0;
    // Runs fn in one read-only transaction.
    virtual void Read(const std::function<void(SqlTx&)>& fn) = 0;
    // " FOR UPDATE" where the database locks single rows; SQLite locks the whole file per write.
    virtual const char* LockRowSuffix() const = 0;
};

std::unique_ptr<SqlDriver> OpenSqliteDriver(const std::string& path);
std::unique_ptr<SqlDriver> OpenPostgresDriver(const std::string& url);

}  // namespace Korvane::Backend
