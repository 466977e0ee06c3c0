/*
 * Copies settings between the controls and the state of UserSettings. OnEnable sets the switch at
 * once and starts ShowCurrentValues, which fills the other controls two frames later and sets
 * shown_. OnDisable reads the controls back and has UserSettings apply and save them, but only
 * once shown_ is set.
 */
#include "game/menu/SettingPanel.h"

#include "engine/core/Log.h"
#include "game/menu/UserSettings.h"

namespace Korvane::UI {

namespace {
// The desktop input turns 15° per axis unit: the slider shows degrees per count, the setting axis units.
constexpr float DegreesPerAxisUnit = 15.f;

// The index is written directly, so the selector needs UpdateUI to draw the new entry.
void Show(Engine::Ui::HorizontalSelector* selector, int index) {
    if (!selector) return;
    selector->index = index;
    selector->UpdateUI();
}
}  // namespace

void SettingPanel::OnEnable() {
    shown_ = false;
    if (isShowFPSSwitch) isShowFPSSwitch->SetIsOn(UserSettings::Current().IsShowFPSCache, false);
    StartRoutine(ShowCurrentValues());
}

Engine::Routine SettingPanel::ShowCurrentValues() {
    // The selectors are filled by the scene before the values are put in them.
    co_await Engine::Wait::Frames(2);
    const auto& s = UserSettings::Current();
    Show(qualitySelector.get(), s.QaulityLevelCache);
    Show(resolutionSelector.get(), static_cast<int>(s.ResolutionCache));
    Show(targetFrameRateSelector.get(), static_cast<int>(s.TargetFrameRateCahce));
    if (volumeSlider) volumeSlider->SetValueWithoutNotify(s.MasterVolumeCache);
    // The default of 0.1 / 15 axis units shows as 0.1 degrees; a slider moved to 0.3 is stored as
    // 0.02.
    if (mouseLookSlider) mouseLookSlider->SetValueWithoutNotify(s.MouseAxisScaleCache * DegreesPerAxisUnit);
    shown_ = true;
    Engine::Log::Info(std::string("SettingPanel, IsShowFPS: ") + (s.IsShowFPSCache ? "True" : "False"));
}

void SettingPanel::OnDisable() {
    // The controls may still hold their initial values here, and reading them would overwrite the
    // player's settings.
    if (!shown_) return;
    auto& s = UserSettings::Current();
    // A control that is not assigned leaves its cached setting unchanged.
    if (qualitySelector) s.QaulityLevelCache = qualitySelector->index;
    if (resolutionSelector) s.ResolutionCache = static_cast<UserSettings::Resolution>(resolutionSelector->index);
    if (targetFrameRateSelector) {
        s.TargetFrameRateCahce = static_cast<UserSettings::TargetFrameRate>(targetFrameRateSelector->index);
    }
    if (volumeSlider) s.MasterVolumeCache = volumeSlider->value();
    if (isShowFPSSwitch) s.IsShowFPSCache = isShowFPSSwitch->isOn();
    if (mouseLookSlider) s.MouseAxisScaleCache = mouseLookSlider->value() / DegreesPerAxisUnit;
    UserSettings::SaveAndApplyUserSetting();
}

}  // namespace Korvane::UI
