/*
 * Checks saved preferences, device information and link filtering against the real operating
 * system. The store tests write through one KeyValueStore and read through another on the same
 * path, so they prove what reached the disk and not what was still in memory. Each works in its
 * own TempDir, and LogCapture shows whether a failure was reported.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/platform/KeyValueStore.h"

using namespace Korvane::Engine;
namespace fs = std::filesystem;

namespace {

// The process id and the test name keep parallel runs and different tests apart. The destructor
// also runs when an ASSERT leaves the test early, so the folder does not stay behind.
struct TempDir {
    // current_test_info() is null when no test is running, so a TempDir must be created while one
    // is.
    fs::path path = fs::temp_directory_path() /
                    ("korvane-test-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(KeyValueStore, SurvivesARestart) {
    TempDir dir;
    auto file = dir.path / "prefs.json";
    {
        // The inner block ends this store before the next one opens the file, as a restart would.
        KeyValueStore store(file);
        store.SetInt("Quality", 2);
        store.SetFloat("Sensitivity", 0.75f);
        store.SetString("DisplayName", "Ünïcode \"quoted\"");
        store.SetInt("Gone", 1);
        store.DeleteKey("Gone");
        ASSERT_TRUE(store.Save());
    }
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.GetInt("Quality"), 2);
    EXPECT_FLOAT_EQ(reopened.GetFloat("Sensitivity"), 0.75f);
    EXPECT_EQ(reopened.GetString("DisplayName"), "Ünïcode \"quoted\"");
    EXPECT_FALSE(reopened.HasKey("Gone"));
    // A value of another type reads as the default, like a missing key.
    EXPECT_EQ(reopened.GetInt("Sensitivity", -1), -1);
    EXPECT_EQ(reopened.GetString("Missing", "dflt"), "dflt");
    EXPECT_FALSE(fs::exists(dir.path / "prefs.json.tmp"));
}

TEST(KeyValueStore, APeerFlushesChangesAtTheEndOfTheFrame) {
    TempDir dir;
    // The "nested" folder does not exist yet, so saving has to create it.
    auto file = dir.path / "nested" / "prefs.json";
    {
        Peer peer({"p", file});
        peer.Prefs().SetInt("Frame", 5);
        peer.RunFrame(0.01f);
        EXPECT_TRUE(fs::exists(file));
        peer.Prefs().SetInt("Frame", 6);  // saved when the peer goes away
    }
    EXPECT_EQ(KeyValueStore(file).GetInt("Frame"), 6);
}

TEST(KeyValueStore, ACorruptFileIsSetAsideAndReplacedByAnEmptyStore) {
    // Valid JSON is not enough: the shape, the types and the ranges count too. 1e39 exceeds the
    // largest float (about 3.4e38), and 3000000000 lies outside a 32-bit int in either direction.
    const char* bad[] = {"{not json",
                         R"({"values": 3})",
                         R"({"values": {"k": {"int": "text"}}})",
                         "",
                         R"({"values": {"k": {"float": 1e39}}})",
                         R"({"values": {"k": {"int": 3000000000}}})",
                         R"({"values": {"k": {"int": -3000000000}}})"};
    for (const char* content : bad) {
        // The path is the same in each round. The previous round's destructor has emptied it, so
        // the count of set-aside files starts from nothing.
        TempDir dir;
        auto file = dir.path / "prefs.json";
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the store reads it.
        std::ofstream(file) << content;
        // Loading happens in the store's constructor, so the capture must exist first.
        LogCapture log;
        KeyValueStore store(file);
        EXPECT_FALSE(store.HasKey("k")) << content;
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << content;
        int asideFiles = 0;
        for (auto& entry : fs::directory_iterator(dir.path)) {
            if (entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) {
                ++asideFiles;
                std::ifstream in(entry.path());
                std::string kept((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(kept, content);  // nothing of the old file is lost
            }
        }
        EXPECT_EQ(asideFiles, 1) << content;
        store.SetInt("k", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(KeyValueStore(file).GetInt("k"), 1);
    }
}

TEST(KeyValueStore, AnUnwritableFolderIsReportedNotIgnored) {
    // Root is not held back by permission bits, so the save would succeed and the test would fail.
    if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
    TempDir dir;
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    KeyValueStore store(dir.path / "prefs.json");
    store.SetInt("k", 1);
    LogCapture log;
    EXPECT_FALSE(store.Save());
    // The change still counts as unsaved after the failed write.
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(log.Contains("Could not write"));
    fs::permissions(dir.path, fs::perms::owner_all);
}

TEST(DeviceInfo, IsStableAndNonEmpty) {
    DeviceInfo a = DeviceInfo::Detect(), b = DeviceInfo::Detect();
    EXPECT_EQ(a.deviceUniqueIdentifier, b.deviceUniqueIdentifier);
    EXPECT_EQ(a.deviceUniqueIdentifier.size(), 40u);
    EXPECT_FALSE(a.deviceModel.empty());
    EXPECT_FALSE(a.operatingSystem.empty());
}

TEST(OpenURL, RefusesAnythingButPlainWebLinks) {
    LogCapture log;
    EXPECT_FALSE(OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(OpenURL("https://example.org/a b"));
    EXPECT_FALSE(OpenURL("javascript:alert(1)"));
    // One log line per call. Even an https link is refused when it contains a space.
    EXPECT_EQ(log.Count("refused"), 3u);
}
