/*
 * Gives the back-end suites their scratch folders, database URLs, log capture, HTTP client and a
 * loopback OAuth server. For a sign-in, FakeGoogle::Issue signs an ID token and files it under a
 * code, POST /token trades that code for the token, and GET /certs publishes the public key that
 * verifies it. Config hands the service the matching endpoints and credentials. The HTTP handlers
 * run outside the test's thread, so the token map and the request count sit behind one mutex and
 * the delay is atomic. A code must be issued before the service tries to exchange it.
 */
#include "TestBackend.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <thread>

#include "backend/Crypto.h"

namespace Korvane::Backend::Testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and it holds the real path only after the call.
    std::string pattern = (fs::temp_directory_path() / "korvane-backend-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument, so no
    // filesystem_error leaves the destructor.
    fs::remove_all(path_, ignored);
}

std::string Name(DatabaseKind kind) { return kind == DatabaseKind::Sqlite ? "Sqlite" : "Postgres"; }

// The SQLite file name is fixed, so two calls with the same folder name the same database; a fresh
// one needs its own folder. For PostgreSQL, a null server becomes an exception that carries the
// reason.
std::string NewDatabaseUrl(DatabaseKind kind, const std::string& dir) {
    if (kind == DatabaseKind::Sqlite) return "sqlite:" + dir + "/backend.db";
    std::string why;
    ThrowAwayPostgres* pg = ThrowAwayPostgres::Shared(why);
    if (!pg) throw std::runtime_error(why);
    return pg->NewDatabaseUrl();
}

std::vector<std::string> SqliteColumn(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    // Without the CREATE flag a missing file fails to open instead of appearing as an empty
    // database. A failed open or prepare gives an empty result, just like a statement that returns
    // no rows.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Waits up to five seconds for a lock held by another connection, such as a service using
        // the same file.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                // SQLite returns a null pointer for a NULL column, so NULL and an empty string
                // both come back as "".
                out.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(stmt);
    }
    // SQLite can hand out a handle even when opening fails, so the close stands outside the
    // success branch; closing null does nothing.
    sqlite3_close(db);
    return out;
}

LogSink LogCapture::Sink() {
    // The sink holds a bare pointer to this capture, so the capture must outlive whatever logs
    // through it. The lock lets lines arrive from one thread while a test reads on another.
    return [this](LogLevel, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
    };
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

RewardRules AssetRewards() { return RewardRules::Load("assets/backend/rewards.json"); }

TestClient::TestClient(int port, bool tls) : port_(port), tls_(tls) {}

Reply TestClient::Call(const std::string& method, const std::string& path, const Api::Json& body,
                       const std::string& token) {
    // A null body is sent as no content at all, not as the JSON text "null".
    return Raw(method, path, body.is_null() ? std::string() : body.dump(), "application/json", token);
}

Reply TestClient::Raw(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& contentType, const std::string& token) {
    // A new client for each call means that no connection or header carries over from an earlier
    // request.
    std::unique_ptr<httplib::Client> client;
    std::string origin = std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    client = std::make_unique<httplib::Client>(origin);
    client->set_tcp_nodelay(true);
    // The TLS tests use a self-signed certificate, which normal verification would reject.
    if (tls_) client->enable_server_certificate_verification(false);
    client->set_connection_timeout(10, 0);
    client->set_read_timeout(20, 0);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result res{nullptr, httplib::Error::Unknown};
    if (method == "GET") {
        res = client->Get(path.c_str(), headers);
    } else if (method == "POST") {
        res = client->Post(path.c_str(), headers, body, contentType.c_str());
    } else if (method == "PUT") {
        res = client->Put(path.c_str(), headers, body, contentType.c_str());
    } else if (method == "PATCH") {
        res = client->Patch(path.c_str(), headers, body, contentType.c_str());
    } else {
        // The last branch takes every method name not matched above, so a misspelt one goes out as
        // DELETE.
        res = client->Delete(path.c_str(), headers, body, contentType.c_str());
    }
    Reply reply;
    if (!res) {
        // Status -1 means that no HTTP response came, for instance on a refused connection or a
        // timeout; the body then holds the error's name as a JSON string.
        reply.status = -1;
        reply.body = httplib::to_string(res.error());
        return reply;
    }
    reply.status = res->status;
    // With exceptions off, a reply that is not JSON gives a discarded value, so tests can still
    // check the status of such a reply.
    reply.body = Api::Json::parse(res->body, nullptr, false);
    return reply;
}

Api::LoginInfoRequestParams GameInfoParams() {
    Api::LoginInfoRequestParams p;
    p.GetUserAccountInfo = p.GetUserData = p.GetPlayerProfile = p.ShowDisplayName = p.GetUserVirtualCurrency =
        p.GetUserInventory = true;
    return p;
}

// ---- FakeGoogle ---------------------------------------------------------------------------------

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

std::string B64(const std::string& s) {
    return Crypto::Base64UrlEncode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// OpenSSL allocates the number because bn starts as null, so it is freed here. The bytes are
// big-endian without leading zeros, as a JSON Web Key wants them: the exponent 65537 is 01 00 01
// and encodes as "AQAB".
std::string BnParam(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return B64(bytes);
}

std::string Sign(EVP_PKEY* key, const std::string& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    // The first call, with no output buffer, only asks for the largest signature size; the second
    // one signs and sets the real length. An RSA key with SHA-256 and default padding gives an
    // RS256 signature.
    EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string sig(length, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(length);
    return B64(sig);
}

}  // namespace

struct FakeGoogle::Impl {
    Key key{EVP_RSA_gen(2048)};
    Key otherKey{EVP_RSA_gen(2048)};
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::map<std::string, std::string> idTokens;  // code → ID token
    int tokenRequests = 0;
    std::atomic<int> delayMilliseconds{0};
};

FakeGoogle::FakeGoogle() : impl_(std::make_unique<Impl>()) {
    Impl& i = *impl_;
    i.server.Post("/token", [&i](const httplib::Request& req, httplib::Response& res) {
        // The sleep comes before the lock, so a slow answer does not hold up Issue or
        // TokenRequests.
        std::this_thread::sleep_for(std::chrono::milliseconds(i.delayMilliseconds.load()));
        std::lock_guard lock(i.mutex);
        // Counted before the checks, so refused requests are included.
        ++i.tokenRequests;
        if (req.get_param_value("client_id") != "korvane-client" || req.get_param_value("client_secret") != "s3cret" ||
            req.get_param_value("grant_type") != "authorization_code") {
            res.status = 401;
            res.set_content(R"({"error":"invalid_client"})", "application/json");
            return;
        }
        auto it = i.idTokens.find(req.get_param_value("code"));
        if (it == i.idTokens.end()) {
            res.status = 400;
            res.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        Api::Json body = {{"access_token", "at"}, {"token_type", "Bearer"}, {"expires_in", 3599}, {"id_token", it->second}};
        i.idTokens.erase(it);  // codes work once
        res.set_content(body.dump(), "application/json");
    });
    // Only the first key is published. A token signed with otherKey names the same "k1" and
    // therefore fails on its signature, not on an unknown key id.
    i.server.Get("/certs", [&i](const httplib::Request&, httplib::Response& res) {
        Api::Json keys = {{"keys",
                           {{{"kty", "RSA"},
                             {"alg", "RS256"},
                             {"use", "sig"},
                             {"kid", "k1"},
                             {"n", BnParam(i.key.get(), OSSL_PKEY_PARAM_RSA_N)},
                             {"e", BnParam(i.key.get(), OSSL_PKEY_PARAM_RSA_E)}}}}};
        res.set_content(keys.dump(), "application/json");
    });
    // Binding before the thread starts makes the port known here, and letting the system choose it
    // avoids clashes between parallel runs.
    i.port = i.server.bind_to_any_port("127.0.0.1");
    // The constructor then waits until the server runs, so a test's first request finds it
    // listening.
    i.thread = std::thread([&i] { i.server.listen_after_bind(); });
    while (!i.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGoogle::~FakeGoogle() {
    // Stopping makes the listen call return, without which the join would wait forever. The join
    // must finish before impl_ is destroyed, since the thread and handlers use it by reference.
    impl_->server.stop();
    impl_->thread.join();
}

// The alg claim changes only the header text, while the signature is RS256 whatever it says. With
// exp left at 0 and now at 1000, the token expires at 4600. Issuing a code again replaces its
// token.
void FakeGoogle::Issue(const std::string& code, Claims c, std::int64_t now) {
    Api::Json header = {{"alg", c.alg}, {"kid", "k1"}, {"typ", "JWT"}};
    Api::Json claims = {{"iss", c.iss},
                        {"aud", c.aud},
                        {"sub", c.sub},
                        {"email", c.email},
                        {"iat", now},
                        {"exp", c.exp != 0 ? c.exp : now + 3600}};
    std::string signingInput = B64(header.dump()) + "." + B64(claims.dump());
    std::string token = signingInput + "." + Sign(c.wrongKey ? impl_->otherKey.get() : impl_->key.get(), signingInput);
    std::lock_guard lock(impl_->mutex);
    impl_->idTokens[code] = token;
}

GoogleAuthConfig FakeGoogle::Config() const {
    GoogleAuthConfig config;
    std::string origin = "http://127.0.0.1:" + std::to_string(impl_->port);
    config.TokenEndpoint = origin + "/token";
    config.JwksUrl = origin + "/certs";
    config.ClientId = "korvane-client";
    config.ClientSecret = "s3cret";
    return config;
}

void FakeGoogle::AnswerAfter(int milliseconds) { impl_->delayMilliseconds = milliseconds; }

int FakeGoogle::TokenRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tokenRequests;
}

}  // namespace Korvane::Backend::Testing
