#pragma once
// The settings screen: shows the current settings when it opens and hands them to UserSettings, which
// applies and saves them, when it closes. Nothing is applied while it is open.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Controls.h"

namespace Korvane::UI {

class SettingPanel : public Engine::Component {
public:
    // Entries in the order of the quality levels and of the two enumerations of UserSettings.
    Engine::Ref<Engine::Ui::HorizontalSelector> qualitySelector;
    Engine::Ref<Engine::Ui::HorizontalSelector> resolutionSelector;
    Engine::Ref<Engine::Ui::HorizontalSelector> targetFrameRateSelector;
    Engine::Ref<Engine::Ui::Slider> volumeSlider;  // 0..1
    Engine::Ref<Engine::Ui::Switch> isShowFPSSwitch;
    Engine::Ref<Engine::Ui::Slider> mouseLookSlider;  // degrees per mouse count at sensitivity 1

    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Routine ShowCurrentValues();
    bool shown_ = false;  // the values were put in the controls; closing before that saves nothing
};

}  // namespace Korvane::UI
