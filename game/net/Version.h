#pragma once
// The version this build speaks and shows.
namespace Korvane {

struct Version {
    static constexpr const char* versionCode = "1.8f5";
};

}  // namespace Korvane
