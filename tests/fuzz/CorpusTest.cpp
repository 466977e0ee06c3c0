// Runs every saved corpus file of every fuzz target through the same entry point, so an ordinary build
// exercises what the fuzzers found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EverySavedInputRunsCleanly) {
    fs::path root = fs::path("tests") / "fuzz" / "corpus";  // tests run in the source folder
    size_t total = 0;
    for (const auto& target : Korvane::Fuzz::Targets()) {
        fs::path folder = root / target.name;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            target.run(bytes.data(), bytes.size());
            ++files;
        }
        EXPECT_GT(files, 0u) << "no saved inputs for " << target.name;
        total += files;
    }
    EXPECT_GT(total, 0u);
}

}  // namespace
