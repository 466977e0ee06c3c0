#pragma once
// This build's folder (build/PRESET), found from the running test's executable: no absolute path is
// compiled in, so a second checkout reuses the compiler cache.
#include <filesystem>

#ifndef KORVANE_BUILD_FOLDER_FROM_TEST
#error "KORVANE_BUILD_FOLDER_FROM_TEST is set by korvane_test()"
#endif

namespace Korvane::TestSupport {

inline std::filesystem::path BuildFolder() {
    auto executableFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return std::filesystem::weakly_canonical(executableFolder / KORVANE_BUILD_FOLDER_FROM_TEST);
}

}  // namespace Korvane::TestSupport
