/*
 * Drives PostgreSQL's own command-line tools as child processes to set up a private server, then
 * creates databases on it through pqxx. Start-up picks an installation, makes a folder,
 * initialises a cluster in it and launches the server; the paths, user and port it stores are what
 * restarting, creating databases and shutting down work from. Restarts and new databases therefore
 * need a start that succeeded, while the destructor also copes with one that stopped halfway.
 */
#include "backend/testing/ThrowAwayPostgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <pqxx/pqxx>
#include <vector>

namespace Korvane::Backend::Testing {

namespace fs = std::filesystem;

namespace {

// Runs argv (as `runAs` when set) with output to `logFile`; returns the exit status.
int Run(std::vector<std::string> argv, const std::string& runAs, const std::string& logFile) {
    // The "--" ends runuser's own options, so flags such as -D reach the command.
    if (!runAs.empty()) argv.insert(argv.begin(), {"runuser", "-u", runAs, "--"});
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back; on failure the
    // result stays 0.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

}  // namespace

ThrowAwayPostgres* ThrowAwayPostgres::Shared(std::string& why) {
    static std::once_flag once;
    static std::unique_ptr<ThrowAwayPostgres> server;
    static std::string failure;
    // A failed start is remembered too: later calls get null and the same reason, with no second
    // attempt.
    std::call_once(once, [] {
        std::unique_ptr<ThrowAwayPostgres> s(new ThrowAwayPostgres());
        if (s->Start(failure)) server = std::move(s);
    });
    why = failure;
    return server.get();
}

bool ThrowAwayPostgres::Start(std::string& why) {
    std::error_code ec;
    // With the error_code overload a missing folder gives an empty loop instead of an exception,
    // so bin_ stays empty and is reported below.
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        if (fs::exists(version.path() / "bin" / "initdb") && (bin_.empty() || version.path().string() > bin_)) {
            bin_ = version.path().string();
        }
    }
    if (bin_.empty()) {
        why = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); install the postgresql package";
        return false;
    }
    // Turns the version folder into a prefix for tool names: /usr/lib/postgresql/16 becomes
    // /usr/lib/postgresql/16/bin/.
    bin_ += "/bin/";
    std::string pattern = (fs::temp_directory_path() / "korvane-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why = "cannot create a temporary folder";
        return false;
    }
    // mkdtemp has replaced the X's in place. Setting dir_ only now means the destructor removes
    // nothing when creation failed.
    dir_ = pattern;
    if (geteuid() == 0) {
        // initdb and postgres refuse to run as root.
        passwd* user = getpwnam("postgres");
        if (!user) {
            why = "running as root and there is no 'postgres' user to run PostgreSQL as";
            return false;
        }
        // mkdtemp gives access to the owner alone, so the postgres user could not enter root's
        // folder.
        if (chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            why = "cannot hand the temporary folder to the postgres user";
            return false;
        }
        runAs_ = "postgres";
    }
    std::string log = dir_ + "/setup.log";
    if (Run({bin_ + "initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C",
             "--no-sync"},
            runAs_, log) != 0) {
        why = "initdb failed; see " + log;
        return false;
    }
    port_ = FreeLoopbackPort();
    std::string options = "-h 127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                          " -F -c fsync=off -c synchronous_commit=off -c max_connections=100 -c shared_buffers=16MB";
    if (Run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-w", "-t", "30", "-l", dir_ + "/server.log", "-o", options,
             "start"},
            runAs_, log) != 0) {
        why = "the PostgreSQL server did not start; see " + log;
        return false;
    }
    started_ = true;
    return true;
}

ThrowAwayPostgres::~ThrowAwayPostgres() {
    if (started_) {
        // An immediate stop skips the clean shutdown, as the data is deleted next; -w waits for
        // the server to end first.
        Run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}, runAs_, "/dev/null");
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

bool ThrowAwayPostgres::Restart() {
    // pg_ctl restart reuses the options of the last start, so the port and earlier database
    // addresses stay valid.
    return Run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "30", "restart"}, runAs_,
               dir_ + "/setup.log") == 0;
}

std::string ThrowAwayPostgres::NewDatabaseUrl() {
    std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
    // The atomic counter keeps names distinct across threads, such as korvane_4242_1 and then
    // korvane_4242_2.
    std::string name = "korvane_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    pqxx::connection admin(base + "postgres");
    // CREATE DATABASE cannot run inside a transaction block.
    pqxx::nontransaction work(admin);
    work.exec("CREATE DATABASE " + name);
    return base + name;
}

}  // namespace Korvane::Backend::Testing
