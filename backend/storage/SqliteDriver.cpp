#include <sqlite3.h>

#include <map>
#include <mutex>

#include "backend/storage/SqlDriver.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

namespace {

// "$3" → "?3": SQLite binds numbered parameters in that form.
std::string ToSqlitePlaceholders(const std::string& sql) {
    std::string out = sql;
    for (char& c : out) {
        if (c == '$') c = '?';
    }
    return out;
}

class SqliteDriver final : public SqlDriver, private SqlTx {
public:
    explicit SqliteDriver(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("cannot open SQLite database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 5000);
        Plain("PRAGMA journal_mode=WAL");
        Plain("PRAGMA synchronous=FULL");
        Plain("PRAGMA foreign_keys=ON");
    }

    ~SqliteDriver() override {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    void Transact(const std::function<void(SqlTx&)>& fn) override {
        std::lock_guard lock(mutex_);
        Plain("BEGIN IMMEDIATE");
        try {
            fn(*this);
            Plain("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);  // also after a failed COMMIT
            throw;
        }
    }

    const char* LockRowSuffix() const override { return ""; }

private:
    SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i + 1);
            int rc;
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else {
                const auto& s = std::get<std::string>(params[i]);
                rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) Fail("bind");
        }
        SqlResult result;
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail("step");
            SqlRow row;
            int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.Columns.emplace_back(std::nullopt);
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.Columns.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            result.Rows.push_back(std::move(row));
        }
        result.Affected = sqlite3_changes(db_);
        return result;
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        std::string text = ToSqlitePlaceholders(sql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            Fail("prepare");
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

    void Plain(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError(std::string("SQLite: ") + sql + ": " + message);
        }
    }

    [[noreturn]] void Fail(const char* what) {
        throw StorageError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;  // one connection; transactions take turns
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlDriver> OpenSqliteDriver(const std::string& path) { return std::make_unique<SqliteDriver>(path); }

}  // namespace Korvane::Backend
