/*
 * Moves each setting between the key-value store, the per-peer State and the engine. Loading
 * validates a stored value, puts it in the State and applies it; saving starts from the State,
 * which the caller has changed beforehand, applies it and writes it to the store. Awake triggers
 * the loading once per peer. SetResolution serves both directions, and it records the display's
 * first size, from which later sizes are derived.
 */
#include "game/menu/UserSettings.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"
#include "game/hud/ShowFPS.h"
#include "game/menu/PrefsKeys.h"

namespace Korvane::UI {

using Engine::Log;

namespace {

Engine::KeyValueStore& Prefs() { return Engine::Peer::Current().Prefs(); }

bool IsMobile() {
    const std::string& os = Engine::Peer::Current().Device().operatingSystem;
    return os.find("Android") != std::string::npos || os.find("iOS") != std::string::npos;
}

// The stored int under `key` when it is one in [0, count); otherwise logs why and gives none.
std::optional<int> StoredIndex(const char* key, int count) {
    auto& prefs = Prefs();
    // A missing key is the normal case on a first run, so it gives none without a warning.
    if (!prefs.HasKey(key)) return std::nullopt;
    auto value = prefs.FindInt(key);
    // With a count of 8, the values 0 to 7 pass. A count of 0 rejects every stored value.
    if (!value || *value < 0 || *value >= count) {
        Log::Warning(std::string("UserSettings: the stored ") + key + " is not a number from 0 to " +
                     std::to_string(count - 1) + "; the default is used.");
        return std::nullopt;
    }
    return value;
}

std::optional<float> StoredFloat(const char* key, float min, float max) {
    auto& prefs = Prefs();
    if (!prefs.HasKey(key)) return std::nullopt;
    auto value = prefs.FindFloat(key);
    if (!value) {
        // A whole number may be stored as an int, so an int 1 is accepted as 1.0.
        if (auto i = prefs.FindInt(key)) value = static_cast<float>(*i);
    }
    // NaN would pass both range comparisons, since each is false for it; isfinite is what rejects
    // it.
    if (!value || !std::isfinite(*value) || *value < min || *value > max) {
        Log::Warning(std::string("UserSettings: the stored ") + key + " is not a number from " + std::to_string(min) +
                     " to " + std::to_string(max) + "; the default is used.");
        return std::nullopt;
    }
    return value;
}

void ApplyMouseAxisScale(float scale) {
    Engine::InputState& input = Engine::Input::state();
    for (const char* axis : {"Mouse X", "Mouse Y"}) {
        if (const Engine::AxisDefinition* d = input.GetAxisDefinition(axis)) {
            // The definition is read-only here, so a copy is changed and set again, which keeps
            // the axis's other fields. An axis that is not defined is skipped.
            Engine::AxisDefinition changed = *d;
            changed.mouseScale = scale;
            input.SetAxis(std::move(changed));
        }
    }
}

}  // namespace

UserSettings::State& UserSettings::Current() { return Engine::Peer::Current().Statics<State>(); }

const char* UserSettings::Name(Resolution res) {
    switch (res) {
        case Resolution::native: return "native";
        case Resolution::_1440p: return "_1440p";
        case Resolution::_1080p: return "_1080p";
        case Resolution::_720p: return "_720p";
        case Resolution::_480p: return "_480p";
        case Resolution::_360p: return "_360p";
        case Resolution::_240p: return "_240p";
        case Resolution::_144p: return "_144p";
    }
    // Reached by a number cast to Resolution that is no member.
    return "native";
}

int UserSettings::TargetHeight(Resolution res, int recordedHeight) {
    switch (res) {
        case Resolution::_1440p: return 1440;
        case Resolution::_1080p: return 1080;
        case Resolution::_720p: return 720;
        case Resolution::_480p: return 480;
        case Resolution::_360p: return 360;
        case Resolution::_240p: return 240;
        case Resolution::_144p: return 144;
        default: return recordedHeight;
    }
}

int UserSettings::TargetFrameRateDict(TargetFrameRate rate) {
    // Indexed by the enumeration's value, so the order must match TargetFrameRate: f60 is 4 and
    // rates[4] is 60. A new member needs its entry at the same position and a higher
    // TargetFrameRateCount.
    static constexpr int rates[TargetFrameRateCount] = {-1, 24, 30, 45, 60, 75, 90, 120, 144, 165, 200, 240, 300};
    const int i = static_cast<int>(rate);
    return i >= 0 && i < TargetFrameRateCount ? rates[i] : -1;
}

void UserSettings::Awake() {
    // The flag lives in the State, not in the component, so a UserSettings created by a later
    // scene does not load again over values changed since.
    if (Current().isInitialLoad) return;
    Current().isInitialLoad = true;
    LoadUserSetting();
}

void UserSettings::LoadUserSetting() {
    LoadQualitySetting();
    LoadResolutionSetting();
    LoadAndApplyMasterVolume();
    LoadAndApplyTargetFrameRate();
    LoadAndApplyIsShowFPS();
    LoadAndApplyMouseAxisScale();
    Log::Info("UserSettings.LoadUserSetting()");
}

void UserSettings::SaveAndApplyUserSetting() {
    SaveAndApplyQualitySetting();
    SaveAndApplyResolutionSetting();
    SaveAndApplyMasterVolume();
    SaveAndApplyTargetFrameRate();
    SaveAndApplyIsShowFPS();
    SaveAndApplyMouseAxisScale();
    // The single setters only put values in the store; this one call saves them together. Code
    // that calls a setter by itself has to call Save as well.
    Prefs().Save();
    Log::Info("UserSettings.SaveAndApplyUserSetting()");
}

void UserSettings::LoadQualitySetting() {
    auto& display = Engine::Peer::Current().Display();
    // Without a usable stored level, the cache keeps its value and the display is not touched.
    if (auto level = StoredIndex(PrefsKeys::QaulityLevel, static_cast<int>(display.qualityNames.size()))) {
        Current().QaulityLevelCache = *level;
        if (display.qualityLevel != *level) display.SetQualityLevel(*level);
    }
    Log::Info("UserSettings.LoadQualitySetting(), QaulityLevelCache: " + std::to_string(Current().QaulityLevelCache));
}

void UserSettings::SaveAndApplyQualitySetting() {
    auto& display = Engine::Peer::Current().Display();
    const int level = Current().QaulityLevelCache;
    // This check also guards the lookup in qualityNames below. A rejected level changes neither
    // the display nor the stored value.
    if (level < 0 || level >= static_cast<int>(display.qualityNames.size())) {
        Log::Warning("UserSettings.SaveAndApplyQualitySetting(), no quality level " + std::to_string(level));
        return;
    }
    if (display.qualityLevel != level) display.SetQualityLevel(level);
    Prefs().SetInt(PrefsKeys::QaulityLevel, level);
    Log::Info("UserSettings.SaveAndApplyQualitySetting(), QualityIndex:" + std::to_string(level) +
              ", name: " + display.qualityNames[static_cast<std::size_t>(level)]);
}

void UserSettings::LoadResolutionSetting() {
    auto res = StoredIndex(PrefsKeys::Resolution, ResolutionCount);
    // Unlike the quality level, a resolution is set even when none is stored: the first run
    // already switches to DefaultResolution.
    SetResolution(res ? static_cast<Resolution>(*res) : DefaultResolution);
    Log::Info(std::string("UserSettings.LoadResolutionSetting(), ResolutionCache: ") + Name(Current().ResolutionCache));
}

void UserSettings::SaveAndApplyResolutionSetting() {
    State& s = Current();
    SetResolution(s.ResolutionCache);
    auto& prefs = Prefs();
    // The custom touch layout is in screen pixels, so a new resolution reverts it to the default.
    if (prefs.GetInt(PrefsKeys::Resolution, 0) != static_cast<int>(s.ResolutionCache)) {
        prefs.DeleteKey(PrefsKeys::TouchButtonCustomize);
    }
    prefs.SetInt(PrefsKeys::Resolution, static_cast<int>(s.ResolutionCache));
    Log::Info(std::string("UserSettings.SaveAndApplyResolutionSetting(), Res: ") + Name(s.ResolutionCache));
}

void UserSettings::SetResolution(Resolution res) {
    State& s = Current();
    auto& display = Engine::Peer::Current().Display();
    // Recorded before the first change and never again. Taken from the current size instead,
    // native would mean 720 lines after a switch to 720p, and repeated switches could not return
    // to the full size.
    if (!s.isOriginalResSaved) {
        s.isOriginalResSaved = true;
        s.originalResWeight = display.width;
        s.originalResHeight = display.height;
        Log::Info("Original Resolution Saved, w: " + std::to_string(s.originalResWeight) +
                  ", h: " + std::to_string(s.originalResHeight));
    }
    const int height = TargetHeight(res, s.originalResHeight);
    int width = s.originalResWeight;
    // The width follows the recorded aspect ratio, with the fraction cut off: 1920 x 1080 at 720p
    // gives 1280, and 1366 x 768 gives 1280 from 1280.6. A recorded height of 0 would divide by
    // zero, so the recorded width is kept.
    if (height != s.originalResHeight && s.originalResHeight > 0) {
        width = static_cast<int>(static_cast<float>(s.originalResWeight) / static_cast<float>(s.originalResHeight) *
                                 static_cast<float>(height));
    }
    // Phones switch the full screen; a desktop window takes the size instead of leaving the desktop.
    display.SetResolution(width, height, IsMobile());
    Log::Info("UserSettings.SetResolution(), w: " + std::to_string(width) + ", h: " + std::to_string(height));
    // LoadResolutionSetting relies on this to fill the cache.
    s.ResolutionCache = res;
}

void UserSettings::LoadAndApplyMasterVolume() {
    // With no usable stored volume, neither the cache nor the listener is changed.
    if (auto volume = StoredFloat(PrefsKeys::MasterVolume, 0.f, 1.f)) {
        Current().MasterVolumeCache = *volume;
        Engine::AudioListener::SetVolume(*volume);
    }
    Log::Info("UserSettings.LoadMasterVolume(), volume : " + std::to_string(Current().MasterVolumeCache));
}

void UserSettings::SaveAndApplyMasterVolume() {
    float volume = Current().MasterVolumeCache;
    // Checked before the clamp, because std::max(0.f, NaN) gives 0 and would mute the game.
    // Infinite values also become 1; finite ones are clamped, so 1.5 gives 1 and -0.2 gives 0.
    if (!std::isfinite(volume)) volume = 1;
    volume = std::min(1.f, std::max(0.f, volume));
    Current().MasterVolumeCache = volume;
    Prefs().SetFloat(PrefsKeys::MasterVolume, volume);
    Engine::AudioListener::SetVolume(volume);
}

void UserSettings::LoadAndApplyTargetFrameRate() {
    auto rate = StoredIndex(PrefsKeys::TargetFrameRate, TargetFrameRateCount);
    Current().TargetFrameRateCahce = rate ? static_cast<TargetFrameRate>(*rate) : DefaultTargetFrameRate;
    Engine::Peer::Current().Display().targetFrameRate = TargetFrameRateDict(Current().TargetFrameRateCahce);
}

void UserSettings::SaveAndApplyTargetFrameRate() {
    const int value = static_cast<int>(Current().TargetFrameRateCahce);
    // Corrected in the cache first, so that the cache, the display and the store get the same
    // member.
    if (value < 0 || value >= TargetFrameRateCount) Current().TargetFrameRateCahce = DefaultTargetFrameRate;
    Engine::Peer::Current().Display().targetFrameRate = TargetFrameRateDict(Current().TargetFrameRateCahce);
    Prefs().SetInt(PrefsKeys::TargetFrameRate, static_cast<int>(Current().TargetFrameRateCahce));
}

void UserSettings::LoadAndApplyIsShowFPS() {
    // The presence of the key is the setting and its value is not read. That is why saving "off"
    // deletes the key: a stored 0 would load as "on".
    Current().IsShowFPSCache = Prefs().HasKey(PrefsKeys::IsShowFPS);
    ShowFPS::Switch(Current().IsShowFPSCache);
}

void UserSettings::SaveAndApplyIsShowFPS() {
    if (Current().IsShowFPSCache) {
        Prefs().SetInt(PrefsKeys::IsShowFPS, 1);
    } else {
        Prefs().DeleteKey(PrefsKeys::IsShowFPS);
    }
    ShowFPS::Switch(Current().IsShowFPSCache);
}

void UserSettings::LoadAndApplyMouseAxisScale() {
    auto scale = StoredFloat(PrefsKeys::MouseAxisScale, MinMouseAxisScale, MaxMouseAxisScale);
    Current().MouseAxisScaleCache = scale.value_or(DefaultMouseAxisScale);
    ApplyMouseAxisScale(Current().MouseAxisScaleCache);
}

void UserSettings::SaveAndApplyMouseAxisScale() {
    float scale = Current().MouseAxisScaleCache;
    // An out-of-range scale goes back to the default and is not clamped to the nearest limit. A
    // scale of 0, for example, is below the minimum and is stored as 0.1 / 15.
    if (!std::isfinite(scale) || scale < MinMouseAxisScale || scale > MaxMouseAxisScale) scale = DefaultMouseAxisScale;
    Current().MouseAxisScaleCache = scale;
    Prefs().SetFloat(PrefsKeys::MouseAxisScale, scale);
    ApplyMouseAxisScale(scale);
}

}  // namespace Korvane::UI
