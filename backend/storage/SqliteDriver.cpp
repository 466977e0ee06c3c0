/*
 * Runs SQL on a single SQLite database file, splitting it over one writing connection and a pool
 * of read-only ones. A write is queued as a pointer to the caller's function, executed by the
 * writer thread, and answered by waking the caller with either nothing or the exception to
 * rethrow. A read runs on the calling thread with a borrowed connection. Both paths end in a
 * per-connection cache of prepared statements keyed by SQL text. The file must exist with its mode
 * set before a connection opens, and the writing connection opens before its thread starts.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "backend/storage/SqlDriver.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

namespace {

// "$3" → "?3": SQLite binds numbered parameters in that form.
std::string ToSqlitePlaceholders(const std::string& sql) {
    // Every '$' is replaced, even inside a quoted literal, so text containing a dollar sign has to
    // be passed as a parameter.
    std::string out = sql;
    for (char& c : out) {
        if (c == '$') c = '?';
    }
    return out;
}

// The database holds credentials (device keys, session hashes): only its owner may read it. SQLite
// gives its -wal and -shm files the mode of the database file.
void KeepPrivate(const std::string& path) {
    // The mode given to open applies only when the file is created; fchmod also narrows a file
    // that already existed.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw StorageError("cannot create SQLite database " + path);
    ::fchmod(fd, 0600);
    ::close(fd);
    // Covers files left by an earlier run. A missing one makes chmod fail, which is ignored.
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
}

// One SQLite connection with its prepared statements; used by one thread at a time.
class SqliteConnection final : public SqlTx {
public:
    SqliteConnection(const std::string& path, bool writer) {
        // Without SQLITE_OPEN_CREATE a missing file is an error, so KeepPrivate must have run
        // first. NOMUTEX turns off SQLite's own locking of the connection.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed; the message is copied before that.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("cannot open SQLite database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 5000);
        if (writer) {
            Plain("PRAGMA journal_mode=WAL");
            // Every acknowledged commit is on disk: the WAL is synced at each commit.
            Plain("PRAGMA synchronous=FULL");
        } else {
            Plain("PRAGMA query_only=1");
        }
        // This setting belongs to the connection, not the file, and is ignored inside a
        // transaction, so each connection sets it on opening.
        Plain("PRAGMA foreign_keys=ON");
    }

    ~SqliteConnection() override {
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    SqlResult Exec(const std::string& sql, const std::vector<SqlParam>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        // Runs on every exit, exceptions included. The statement stays cached, and binding to one
        // that was stepped but not reset would fail.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1: params[2] is bound to "?3", written "$3" by the
            // caller.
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
                // The type is asked first because it is undefined after a conversion. Other values
                // are read as text, so the integer 42 arrives as "42".
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.Columns.emplace_back(std::nullopt);
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.Columns.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            result.Rows.push_back(std::move(row));
        }
        // Counts the latest completed INSERT, UPDATE or DELETE on this connection, so it says
        // nothing about a SELECT.
        result.Affected = sqlite3_changes(db_);
        return result;
    }

    void Plain(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError(std::string("SQLite: ") + sql + ": " + message);
        }
    }

    // For cleanup while another error is being reported: a failing ROLLBACK must not replace it.
    void Quietly(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

private:
    // Statements stay cached until the connection closes, so varying values belong in parameters;
    // building them into the text would grow the map with each new value.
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

    [[noreturn]] void Fail(const char* what) {
        throw StorageError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// Writes go to one writer thread, which runs every waiting transaction inside one SQLite
// transaction (each in its own savepoint, so one failing rolls back only itself) and commits them
// with one sync: group commit. Callers return only after that commit. Reads run concurrently on
// connections of their own, which WAL allows.
class SqliteDriver final : public SqlDriver {
public:
    explicit SqliteDriver(std::string path) : path_(std::move(path)) {
        KeepPrivate(path_);
        writer_ = std::make_unique<SqliteConnection>(path_, true);
        thread_ = std::thread([this] { WriterLoop(); });
    }

    ~SqliteDriver() override {
        {
            // Set under the lock so that the writer cannot miss it between checking its condition
            // and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        thread_.join();
    }

    // fn runs on the writer thread while the caller blocks. Calling Transact on the same driver
    // from inside fn would wait forever for that very thread.
    void Transact(const std::function<void(SqlTx&)>& fn) override {
        // The job lives on this stack frame and the queue holds only its address, so this function
        // must not return before done is set.
        Job job{&fn};
        std::unique_lock lock(mutex_);
        queue_.push_back(&job);
        queued_.notify_one();
        job.finished.wait(lock, [&] { return job.done; });
        if (job.error) std::rethrow_exception(job.error);
    }

    void Read(const std::function<void(SqlTx&)>& fn) override {
        std::unique_ptr<SqliteConnection> reader = BorrowReader();
        try {
            reader->Plain("BEGIN");
            fn(*reader);
            reader->Plain("COMMIT");
        } catch (...) {
            // The connection goes back to the pool, so it must not keep a transaction open.
            reader->Quietly("ROLLBACK");
            ReturnReader(std::move(reader));
            throw;
        }
        ReturnReader(std::move(reader));
    }

    // No row locks are needed: write transactions run one at a time.
    const char* LockRowSuffix() const override { return ""; }

private:
    struct Job {
        const std::function<void(SqlTx&)>* fn;
        std::exception_ptr error;
        bool done = false;
        std::condition_variable finished;  // its own, so a commit wakes only the callers it answers
    };

    static constexpr std::size_t maxBatch = 512;

    void WriterLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Stopping ends the loop only once the queue is empty, so jobs already queued still
            // run: 600 waiting jobs go as 512, then 88.
            if (queue_.empty()) return;
            std::vector<Job*> batch;
            while (!queue_.empty() && batch.size() < maxBatch) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
            // Callers can queue while the batch runs; their jobs form the next one.
            lock.unlock();
            RunBatch(batch);
            lock.lock();
            // The lock is held through notify_one: a caller that saw done earlier could return and
            // destroy the job along with its condition variable.
            for (Job* job : batch) {
                job->done = true;
                job->finished.notify_one();
            }
        }
    }

    void RunBatch(const std::vector<Job*>& batch) {
        SqliteConnection& db = *writer_;
        try {
            // IMMEDIATE takes the write lock now, so a lock conflict fails the batch before any
            // job's function has run.
            db.Exec("BEGIN IMMEDIATE", {});
        } catch (...) {
            for (Job* job : batch) job->error = std::current_exception();
            return;
        }
        bool broken = false;
        for (Job* job : batch) {
            if (broken) {
                job->error = std::make_exception_ptr(StorageError("SQLite: the transaction was rolled back"));
                continue;
            }
            try {
                db.Exec("SAVEPOINT request", {});  // prepared once, like every statement here
                (*job->fn)(db);
                db.Exec("RELEASE request", {});
            } catch (...) {
                job->error = std::current_exception();
                // Some errors (disk full, I/O) roll back the whole transaction; the rest only this request.
                if (db.InTransaction()) {
                    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack;
                    // RELEASE removes it.
                    db.Quietly("ROLLBACK TO request");
                    db.Quietly("RELEASE request");
                } else {
                    broken = true;
                }
            }
        }
        if (broken) {
            // Jobs that had succeeded lost their changes too. If the second of three breaks the
            // transaction, the third is skipped above and the first gets its error here.
            for (Job* job : batch) {
                if (!job->error) job->error = std::make_exception_ptr(StorageError("SQLite: the transaction was rolled back"));
            }
            return;
        }
        try {
            db.Exec("COMMIT", {});
        } catch (...) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            db.Quietly("ROLLBACK");
            auto error = std::current_exception();
            for (Job* job : batch) job->error = error;
        }
    }

    std::unique_ptr<SqliteConnection> BorrowReader() {
        {
            std::lock_guard lock(readersMutex_);
            if (!readers_.empty()) {
                auto reader = std::move(readers_.back());
                readers_.pop_back();
                return reader;
            }
        }
        // Opened outside the lock, so other readers are not held up. The pool grows to the highest
        // number of simultaneous reads.
        return std::make_unique<SqliteConnection>(path_, false);
    }

    void ReturnReader(std::unique_ptr<SqliteConnection> reader) {
        std::lock_guard lock(readersMutex_);
        readers_.push_back(std::move(reader));
    }

    std::string path_;
    std::unique_ptr<SqliteConnection> writer_;  // only the writer thread uses it after start
    // Guards queue_, stopping_ and each job's done flag.
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::thread thread_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
};

}  // namespace

std::unique_ptr<SqlDriver> OpenSqliteDriver(const std::string& path) { return std::make_unique<SqliteDriver>(path); }

}  // namespace Korvane::Backend
