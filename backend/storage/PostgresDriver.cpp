/*
 * Runs SQL transactions against PostgreSQL through libpqxx, sharing up to 16 pooled connections
 * between threads. Run borrows a connection, lets Once open a transaction and hand it to the
 * caller wrapped in a PgTx, then gives the connection back or drops it depending on how the
 * attempt ended. The pool's count and idle list are shared state under one mutex, and connecting
 * happens outside it. A lent connection belongs to one thread until it is returned.
 */
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "backend/storage/SqlDriver.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

namespace {

class PgTx final : public SqlTx {
public:
    explicit PgTx(pqxx::work& work) : work_(work) {}
    SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
        std::vector<std::string> text;
        text.reserve(params.size());
        for (const auto& p : params) {
            if (const auto* n = std::get_if<std::int64_t>(&p)) {
                text.push_back(std::to_string(*n));
            } else {
                text.push_back(std::get<std::string>(p));
            }
        }
        // Integers went out as decimal text too; PostgreSQL infers each parameter's type from
        // where it stands in the statement.
        pqxx::result r = work_.exec_params(sql, pqxx::prepare::make_dynamic_params(text));
        SqlResult out;
        out.Affected = static_cast<std::int64_t>(r.affected_rows());
        for (const auto& row : r) {
            SqlRow sqlRow;
            for (const auto& field : row) {
                // NULL stays apart from an empty string here, since callers test for it with
                // IsNull.
                if (field.is_null()) {
                    sqlRow.Columns.emplace_back(std::nullopt);
                } else {
                    sqlRow.Columns.emplace_back(std::string(field.c_str(), field.size()));
                }
            }
            out.Rows.push_back(std::move(sqlRow));
        }
        return out;
    }

private:
    pqxx::work& work_;
};

// A small pool: each transaction borrows one connection. A connection found broken is dropped; when
// it broke before the transaction began (a database restart leaves every idle connection stale),
// the request runs once more on a fresh connection, as nothing of it reached the database.
class PostgresDriver final : public SqlDriver {
public:
    // No lock is needed, as no other thread can see the object yet. If connecting throws,
    // construction fails.
    explicit PostgresDriver(std::string url) : url_(std::move(url)) {
        auto first = Connect();  // fail early on a bad address
        ++open_;
        Return(std::move(first));
    }

    void Transact(const std::function<void(SqlTx&)>& fn) override { Run(fn); }
    void Read(const std::function<void(SqlTx&)>& fn) override { Run(fn); }

    // Starts with a space because it is appended straight onto a finished SELECT.
    const char* LockRowSuffix() const override { return " FOR UPDATE"; }

private:
    // Says that BEGIN itself failed, so fn has not run and a rerun cannot repeat any work. It
    // shares no base with the pqxx exceptions, which keeps it out of their handlers.
    struct NotBegun {
        std::string what;
    };

    // May call fn up to five times when transactions conflict, so fn must tolerate starting over.
    // A failed BEGIN uses up an attempt as well. The handlers go from specific to general:
    // pqxx::failure is a base of both rollback and broken-connection errors and would swallow them
    // if it came first.
    void Run(const std::function<void(SqlTx&)>& fn) {
        constexpr int conflictAttempts = 5;
        bool reconnected = false;
        for (int attempt = 1;; ++attempt) {
            // After one stale connection the pool is bypassed, since the other idle ones may be
            // just as stale.
            std::unique_ptr<pqxx::connection> conn = reconnected ? Fresh() : Borrow();
            try {
                Once(*conn, fn);
                Return(std::move(conn));
                return;
            } catch (const NotBegun& e) {
                Drop(std::move(conn));
                if (reconnected) throw StorageError("PostgreSQL connection lost: " + e.what);
                reconnected = true;
            } catch (const pqxx::transaction_rollback& e) {
                Return(std::move(conn));
                if (attempt >= conflictAttempts) throw StorageError(std::string("PostgreSQL: ") + e.what());
            } catch (const pqxx::broken_connection& e) {
                Drop(std::move(conn));
                throw StorageError(std::string("PostgreSQL connection lost: ") + e.what());
            } catch (const pqxx::failure& e) {
                Return(std::move(conn));
                throw StorageError(std::string("PostgreSQL: ") + e.what());
            } catch (...) {
                // Reached by exceptions of fn's own. Once has already rolled back while unwinding,
                // so the connection can be reused.
                Return(std::move(conn));
                throw;
            }
        }
    }

    static void Once(pqxx::connection& conn, const std::function<void(SqlTx&)>& fn) {
        std::optional<pqxx::work> work;
        try {
            work.emplace(conn);  // sends BEGIN
        } catch (const pqxx::broken_connection& e) {
            throw NotBegun{e.what()};
        }
        PgTx tx(*work);
        fn(tx);
        // If fn throws, this is skipped and the destructor of work rolls back.
        work->commit();
    }

    std::unique_ptr<pqxx::connection> Fresh() {
        {
            std::lock_guard lock(mutex_);
            ++open_;
        }
        try {
            return Connect();
        } catch (...) {
            // There is no connection to close; this only gives back the slot counted above.
            Drop(nullptr);
            throw;
        }
    }

    void Drop(std::unique_ptr<pqxx::connection> conn) {
        // Closed before taking the mutex, so a slow close does not hold up the pool.
        conn.reset();
        std::lock_guard lock(mutex_);
        --open_;
        available_.notify_one();
    }

    std::unique_ptr<pqxx::connection> Connect() {
        try {
            return std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception& e) {
            throw StorageError(std::string("cannot connect to PostgreSQL: ") + e.what());
        }
    }

    std::unique_ptr<pqxx::connection> Borrow() {
        {
            std::unique_lock lock(mutex_);
            while (idle_.empty() && open_ >= maxConnections) available_.wait(lock);
            if (!idle_.empty()) {
                auto conn = std::move(idle_.back());
                idle_.pop_back();
                if (conn->is_open()) return conn;
                // The dead connection gives up its slot and its replacement takes it again just
                // below, leaving the count unchanged.
                --open_;
            }
            // The slot is reserved before the mutex is released, so threads connecting at the same
            // moment cannot all pass the limit check.
            ++open_;
        }
        try {
            return Connect();
        } catch (...) {
            std::lock_guard lock(mutex_);
            --open_;
            available_.notify_one();
            throw;
        }
    }

    void Return(std::unique_ptr<pqxx::connection> conn) {
        std::lock_guard lock(mutex_);
        if (conn && conn->is_open()) {
            idle_.push_back(std::move(conn));
        } else {
            --open_;
        }
        available_.notify_one();
    }

    static constexpr int maxConnections = 16;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    // Connections idle, lent out or still being opened; guarded by mutex_.
    int open_ = 0;
};

}  // namespace

std::unique_ptr<SqlDriver> OpenPostgresDriver(const std::string& url) {
    return std::make_unique<PostgresDriver>(url);
}

}  // namespace Korvane::Backend
