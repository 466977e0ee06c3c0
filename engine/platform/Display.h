#pragma once
// Screen, frame-rate and quality state of a peer. The window layer reads and applies it.
#include <string>
#include <vector>

namespace Korvane::Engine {

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    bool operator==(const Resolution&) const = default;
};

// Pixels along each edge of the screen that a notch, a camera hole or rounded corners may cover.
struct SafeAreaInsets {
    int left = 0, bottom = 0, right = 0, top = 0;
};

struct DisplaySettings {
    int width = 1280;  // the screen (window) size in pixels
    int height = 720;
    SafeAreaInsets safeArea;  // filled by the window layer where the platform reports one
    bool fullScreen = false;
    Resolution currentResolution{1280, 720, 60};
    std::vector<Resolution> resolutions{{1280, 720, 60}, {1600, 900, 60}, {1920, 1080, 60}};
    int targetFrameRate = 60;  // frames per second; <= 0 runs unthrottled
    int qualityLevel = 2;
    std::vector<std::string> qualityNames{"Low", "Medium", "High"};

    void SetResolution(int w, int h, bool full) {
        width = w;
        height = h;
        fullScreen = full;
        currentResolution = {w, h, currentResolution.refreshRate};
    }
    void SetQualityLevel(int level) {
        if (level >= 0 && level < static_cast<int>(qualityNames.size())) qualityLevel = level;
    }
};

}  // namespace Korvane::Engine
