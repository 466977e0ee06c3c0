// korvane-backend: the game's back-end service.
//   korvane-backend serve --db sqlite:FILE|postgresql://… --listen HOST:PORT [options]
//   korvane-backend admin seed --db … [--assets assets/backend]
//   korvane-backend admin events --db …
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>

#include "backend/Seed.h"
#include "backend/Server.h"

using namespace Korvane::Backend;

namespace {

// Cuts at the last colon, so a host that has colons of its own keeps them: "[::1]:8080" gives
// "[::1]" and 8080, brackets included. A text without a colon or with nothing before it is
// refused. On false, host and port may already have been overwritten.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = listen.substr(0, colon);
    try {
        std::size_t used = 0;
        port = std::stoi(listen.substr(colon + 1), &used);
        // stoi stops quietly at the first character that is no digit, so "8080x" converts with
        // used at 4 while five characters follow the colon, and the comparison refuses it. An
        // empty or huge port makes stoi throw and ends in the catch. Port 0 passes.
        return used == listen.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the first line only, and getline drops its newline, so a file saved with a line end does
// not add it to the secret.
std::string ReadSecretFile(const std::string& path) {
    std::ifstream in(path);
    std::string secret;
    std::getline(in, secret);
    // A last line without a newline sets only the end-of-file bit and is accepted. A missing or
    // completely empty file fails here, while a blank first line comes back as an empty secret.
    if (!in && secret.empty()) throw std::runtime_error("cannot read " + path);
    return secret;
}

// A SQLite database's folder is created when missing, so a fresh machine can seed into a new path.
void CreateDatabaseFolder(const std::string& db) {
    const std::string scheme = "sqlite:";
    if (db.rfind(scheme, 0) != 0) return;
    std::filesystem::path folder = std::filesystem::path(db.substr(scheme.size())).parent_path();
    // "sqlite:data/game.db" has the folder "data", but "sqlite:game.db" has none and needs nothing
    // created.
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot create the database folder " + folder.string() + ": " + error.message());
    }
}

}  // namespace

// Returns 0 on success, 2 for a setting refused after parsing and 1 for an exception. serve and
// seed share db and assets, which works because a run has only one subcommand.
int main(int argc, char** argv) {
    CLI::App app{"Korvane's game back-end service"};
    // Exactly one subcommand must be given, so once events and seed are ruled out below, the rest
    // of main is serve without asking for it.
    app.require_subcommand(1);

    std::string db;
    std::string listen = "127.0.0.1:8080";
    std::string assets = "assets/backend";
    ServerConfig config;
    std::string secretFile;
    std::string deviceKeyFile;
    double sessionHours = 24;

    auto* serve = app.add_subcommand("serve", "Run the HTTP/JSON service");
    serve->add_option("--db", db, "sqlite:FILE or postgresql://…")->required();
    serve->add_option("--listen", listen, "HOST:PORT to listen on")->capture_default_str();
    serve->add_option("--assets", assets, "folder with rewards.json")->capture_default_str();
    serve->add_option("--cert", config.CertFile, "TLS certificate (PEM)");
    serve->add_option("--key", config.KeyFile, "TLS private key (PEM)");
    serve->add_option("--title-id", config.TitleId, "title id Google sign-ins must name")->capture_default_str();
    serve->add_option("--session-hours", sessionHours, "session lifetime")->capture_default_str();
    serve->add_option("--signin-burst", config.SignInBurst, "sign-ins per address before limiting (0: off)")
        ->capture_default_str();
    serve->add_option("--signin-rate", config.SignInPerSecond, "sign-ins per second per address after the burst")
        ->capture_default_str();
    serve->add_option("--threads", config.Threads, "request threads")->capture_default_str();
    serve->add_option("--max-connections", config.MaxConnections, "open connections at most")->capture_default_str();
    serve->add_option("--max-connections-per-address", config.MaxConnectionsPerAddress,
                      "open connections per remote address at most")
        ->capture_default_str();
    serve->add_option("--device-key-file", deviceKeyFile,
                      "file holding the key of the stored device-id hashes (or set KORVANE_DEVICE_KEY; default: a key"
                      " kept in the database)");
    serve->add_option("--max-body", config.MaxBodyBytes, "largest request body in bytes")->capture_default_str();
    serve->add_option("--google-client-id", config.Google.ClientId, "OAuth client id (empty: no Google sign-in)");
    serve->add_option("--google-client-secret-file", secretFile,
                      "file holding the OAuth client secret (or set KORVANE_GOOGLE_CLIENT_SECRET)");
    serve->add_option("--google-token-endpoint", config.Google.TokenEndpoint)->capture_default_str();
    serve->add_option("--google-jwks-url", config.Google.JwksUrl)->capture_default_str();

    auto* admin = app.add_subcommand("admin", "Administration");
    admin->require_subcommand(1);
    auto* seed = admin->add_subcommand("seed", "Load catalogue, stores, starting credits and news");
    seed->add_option("--db", db, "sqlite:FILE or postgresql://…")->required();
    seed->add_option("--assets", assets, "folder of the seed files")->capture_default_str();

    auto* events = admin->add_subcommand("events", "Print analytics event counts per event and day");
    std::string eventsDb;
    events->add_option("--db", eventsDb, "sqlite:FILE or postgresql://…")->required();

    // The macro returns from main itself on a parse error or --help, with CLI11's own exit code.
    CLI11_PARSE(app, argc, argv);

    try {
        // Handled before CreateDatabaseFolder, so a mistyped path to the event counts does not
        // leave a new folder behind.
        if (events->parsed()) {
            auto storage = OpenStorage(eventsDb);
            PrintEventCounts(*storage, std::cout);
            return 0;
        }
        // Has to come before either OpenStorage below, since SQLite creates a missing file but not
        // a missing folder.
        CreateDatabaseFolder(db);
        if (seed->parsed()) {
            auto storage = OpenStorage(db);
            auto summary = SeedFromAssets(*storage, assets, static_cast<std::int64_t>(std::time(nullptr)));
            std::cout << "seeded " << summary.CatalogItems << " catalogue items, " << summary.StoreItems
                      << " store prices, " << summary.News << " news items\n";
            return 0;
        }

        if (!SplitListen(listen, config.Host, config.Port)) {
            std::cerr << "korvane-backend: --listen must be HOST:PORT\n";
            return 2;
        }
        // Checked before converting: NaN or 1e300 hours have no integer number of seconds.
        if (!(sessionHours >= 1.0 / 60 && sessionHours <= 366 * 24)) {
            std::cerr << "korvane-backend: --session-hours must be from 0.017 to 8784\n";
            return 2;
        }
        // Fractions of a second are cut off: 0.5 hours become 1800 seconds, and the upper limit of
        // 8784 hours becomes 31622400.
        config.SessionLifetimeSeconds = static_cast<std::int64_t>(sessionHours * 3600);
        // The file wins over the environment variable. A file that is named but unreadable throws
        // and ends the program instead of falling back to the variable; with neither, the config's
        // default stays.
        if (!deviceKeyFile.empty()) {
            config.DeviceKey = ReadSecretFile(deviceKeyFile);
        } else if (const char* key = std::getenv("KORVANE_DEVICE_KEY")) {
            config.DeviceKey = key;
        }
        // Same precedence as the device key. The command line carries only the file's path, so the
        // secret itself does not show in a process listing.
        if (!secretFile.empty()) {
            config.Google.ClientSecret = ReadSecretFile(secretFile);
        } else if (const char* secret = std::getenv("KORVANE_GOOGLE_CLIENT_SECRET")) {
            config.Google.ClientSecret = secret;
        }
        config.Rewards = RewardRules::Load(assets + "/rewards.json");
        try {
            // The inner try covers this call alone, so an out-of-range setting exits with 2 while
            // an invalid_argument thrown elsewhere still ends as 1.
            config.Check();
        } catch (const std::invalid_argument& e) {
            std::cerr << "korvane-backend: setting out of range: " << e.what() << "\n";
            return 2;
        }

        // Signals are taken by sigwait below, so every thread started later blocks them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        // Must stay ahead of OpenStorage and Start: a thread inherits the mask of its creator, and
        // one started earlier could still take SIGTERM and end the process without Stop. A signal
        // that arrives during start-up stays pending until sigwait picks it up.
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        std::shared_ptr<Storage> storage = OpenStorage(db);
        // Only a warning; the service starts all the same.
        if (!IsSeeded(*storage)) {
            std::cerr << "korvane-backend: the database has no catalogue yet; run 'korvane-backend admin seed'\n";
        }
        BackendServer server(config, storage);
        // Start returns once the service is up, and the main thread then has nothing to do but
        // wait for a signal.
        server.Start();
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "korvane-backend: " << e.what() << "\n";
        return 1;
    }
}
