#pragma once
// The player's display settings, loaded from the persistent key-value store once per process (when the
// first UserSettings component is created) and applied: quality level, resolution, master volume, target
// frame rate, the frame counter and the desktop mouse's look speed. SettingPanel hands changed values back
// through SaveAndApplyUserSetting. A stored value of the wrong type or out of range is logged and its
// default used instead.
#include <string>

#include "engine/core/Component.h"

namespace Korvane::UI {

class UserSettings : public Engine::Component {
public:
    enum class Resolution : int { native = 0, _1440p, _1080p, _720p, _480p, _360p, _240p, _144p };
    enum class TargetFrameRate : int {
        Default = 0, f24, f30, f45, f60, f75, f90, f120, f144, f165, f200, f240, f300
    };
    static constexpr int ResolutionCount = 8;
    static constexpr int TargetFrameRateCount = 13;

    static constexpr int defautQuality = 2;
    static constexpr Resolution DefaultResolution = Resolution::_720p;
    static constexpr TargetFrameRate DefaultTargetFrameRate = TargetFrameRate::f60;
    // "Mouse X"/"Mouse Y" units per mouse count: with the desktop input's 15° per unit, 0.1° per count at
    // look sensitivity 1.
    static constexpr float DefaultMouseAxisScale = 0.1f / 15.f;
    static constexpr float MinMouseAxisScale = 0.0001f, MaxMouseAxisScale = 1.f;

    // The peer's settings state: what was loaded and applied, kept per peer.
    struct State {
        bool isInitialLoad = false;
        int QaulityLevelCache = defautQuality;
        Resolution ResolutionCache = Resolution::native;
        bool isOriginalResSaved = false;
        int originalResWeight = 0, originalResHeight = 0;
        float MasterVolumeCache = 1.0f;
        TargetFrameRate TargetFrameRateCahce = TargetFrameRate::Default;
        bool IsShowFPSCache = false;
        float MouseAxisScaleCache = DefaultMouseAxisScale;
    };
    static State& Current();

    static const char* Name(Resolution res);
    // Pixels of height for a member; native (and anything else) gives the recorded height.
    static int TargetHeight(Resolution res, int recordedHeight);
    // Frames per second of a member; -1 for Default (the platform's rate).
    static int TargetFrameRateDict(TargetFrameRate rate);

    static void LoadUserSetting();
    static void SaveAndApplyUserSetting();
    static void LoadQualitySetting();
    static void SaveAndApplyQualitySetting();
    static void LoadResolutionSetting();
    static void SaveAndApplyResolutionSetting();
    static void SetResolution(Resolution res);
    static void SetResolutionTest(Resolution res) { SetResolution(res); }
    static void LoadAndApplyMasterVolume();
    static void SaveAndApplyMasterVolume();
    static void LoadAndApplyTargetFrameRate();
    static void SaveAndApplyTargetFrameRate();
    static void LoadAndApplyIsShowFPS();
    static void SaveAndApplyIsShowFPS();
    static void LoadAndApplyMouseAxisScale();
    static void SaveAndApplyMouseAxisScale();

    void Awake() override;
};

}  // namespace Korvane::UI
