#pragma once
// What the device says about itself, and the user's data folder.
#include <filesystem>
#include <string>

namespace Korvane::Engine {

struct DeviceInfo {
    std::string deviceUniqueIdentifier;  // stable for this machine and user
    std::string deviceModel;
    std::string operatingSystem;

    // Reads the real device's values.
    static DeviceInfo Detect();
};

// $KORVANE_DATA_DIR, else $XDG_DATA_HOME/korvane, else ~/.local/share/korvane (created on demand).
std::filesystem::path UserDataFolder();

// Opens an http(s) address in the user's browser without a shell; other schemes are refused.
bool OpenURL(const std::string& url);

}  // namespace Korvane::Engine
