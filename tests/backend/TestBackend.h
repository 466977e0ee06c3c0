#pragma once
// Test support for the back-end suites: temporary folders, a throw-away PostgreSQL server, a running
// service on loopback with a virtual clock and a captured log, and a local Google token endpoint.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/Server.h"
#include "backend/api/Api.h"
#include "backend/testing/ThrowAwayPostgres.h"

namespace Korvane::Backend::Testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

enum class DatabaseKind { Sqlite, Postgres };
std::string Name(DatabaseKind kind);

// A fresh database of the kind (check ThrowAwayPostgres::Shared first); a SQLite database lives in `dir`.
std::string NewDatabaseUrl(DatabaseKind kind, const std::string& dir);

// Runs one statement on a SQLite file and returns the first column of every row as text.
std::vector<std::string> SqliteColumn(const std::string& file, const std::string& sql);

// Collects every log line the service writes.
class LogCapture {
public:
    LogSink Sink();
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

RewardRules AssetRewards();  // the rules of assets/backend/rewards.json

// A running service over a storage, with a virtual clock.
struct RunningService {
    std::shared_ptr<Storage> storage;
    std::unique_ptr<BackendServer> server;
    int port = 0;
};

struct Reply {
    int status = 0;
    Api::Json body;
};

// A small blocking client over real HTTP for the tests.
class TestClient {
public:
    explicit TestClient(int port, bool tls = false);
    Reply Call(const std::string& method, const std::string& path, const Api::Json& body = nullptr,
               const std::string& token = "");
    Reply Raw(const std::string& method, const std::string& path, const std::string& body,
              const std::string& contentType, const std::string& token = "");

private:
    int port_;
    bool tls_;
};

// The request the game sends for every sign-in.
Api::LoginInfoRequestParams GameInfoParams();

// Local OAuth token endpoint and key set: codes registered with Issue() exchange for ID tokens signed
// with a fresh RSA key.
class FakeGoogle {
public:
    FakeGoogle();
    ~FakeGoogle();
    struct Claims {
        std::string sub;
        std::string email = "player@example.com";
        std::string iss = "https://accounts.google.com";
        std::string aud = "korvane-client";
        std::int64_t exp = 0;  // 0: an hour after `now`
        bool wrongKey = false;
        std::string alg = "RS256";
    };
    // Registers a one-time code; `now` is the service's clock.
    void Issue(const std::string& code, Claims claims, std::int64_t now);
    GoogleAuthConfig Config() const;
    int TokenRequests() const;
    // The token endpoint answers this long after each request (a slow or hanging Google).
    void AnswerAfter(int milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Korvane::Backend::Testing
