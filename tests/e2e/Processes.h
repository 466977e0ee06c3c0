/*
 * Spawns programs from the build folder with their output sent to files, then collects exit codes,
 * text and JSON reports. Start returns a handle, Wait collects it once, and after that Read and
 * ReadReport see everything the process wrote. Failures come back as values (-1, empty text, null
 * JSON), so the calling test's assertion reports them.
 */
#pragma once
// Real processes of the game program, started from a test with their output in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "netcode/DiscoverySocket.h"
#include "tests/support/BuildFolder.h"

extern char** environ;

namespace Korvane::E2E {

namespace fs = std::filesystem;

// A free UDP port on this machine (bound once and released).
inline uint16_t FreeUdpPort() {
    Korvane::Netcode::DiscoverySocket probe({});
    std::string error;
    probe.OpenForClient(error);
    return probe.LocalPort();
}

struct Process {
    pid_t pid = -1;
    fs::path out, err;
};

inline Process Start(const std::vector<std::string>& args, const fs::path& folder, const std::string& name,
                     const std::string& programInBuild = "apps/korvane/korvane") {
    Process p;
    p.out = folder / (name + ".out");
    p.err = folder / (name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string program = (Korvane::TestSupport::BuildFolder() / programInBuild).string();
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of the finished list, which must not grow or die before
    // the spawn; the null ends the argument list.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// Blocks with no time limit. Gives -1 for a process that never started, was already collected or
// was killed by a signal, so a crash can't pass for an expected exit code.
inline int Wait(const Process& p) {
    int status = 0;
    if (p.pid <= 0 || waitpid(p.pid, &status, 0) != p.pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline nlohmann::json ReadReport(const fs::path& path) {
    auto text = Read(path);
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

// A temporary folder per test holding the processes' output, reports and data folder.
class NetworkProcesses : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override {
        // The process id and test name keep runs side by side apart. The variable set below
        // reaches spawned processes through environ.
        folder = fs::temp_directory_path() / ("korvane-e2e-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        setenv("KORVANE_DATA_DIR", folder.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder); }
};

}  // namespace Korvane::E2E
