#pragma once
// The in-match options panel: look and aiming sensitivity, aim-assist level and aim-while-firing, saved in
// the key-value store and applied to the controls at once, and leaving the match. While it is open the
// input devices write nothing into the input record (PauseMenuControlLock); the match keeps running.
// PauseMenuToggle opens and closes it with Escape (the Android back button arrives as Escape) and the
// gamepad's Start button.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Controls.h"

namespace Korvane::Engine::Ui {
class Canvas;
}

namespace Korvane {

class PauseMenu : public Engine::Component {
public:
    static constexpr float SensitivityMin = 0.1f, SensitivityMax = 5.f;
    static constexpr float ADSSensitivityMin = 0.1f, ADSSensitivityMax = 2.f;

    Engine::Ref<Engine::Ui::InputField> sensitiveInputField;
    Engine::Ref<Engine::Ui::Slider> sensitiveSlider;
    Engine::Ref<Engine::Ui::InputField> ADSSensitiveInputField;
    Engine::Ref<Engine::Ui::Slider> ADSSensitiveSlider;
    Engine::Ref<Engine::Ui::Dropdown> aimAssistDropdown;
    Engine::Ref<Engine::Ui::Switch> AutoADSSwitch;

    // Whether the panel is open on the current peer.
    static bool IsPauseMenuLockControl();
    // Parses a field's text; text that is not a number counts as 0.
    static float ParseFloat(const std::string& text);
    // A float in its shortest round-trip decimal form ("1", "0.7").
    static std::string FloatText(float value);

    void OnEnable() override;
    void OnDisable() override;

    void OnSensitiveInputFieldChanged(const std::string& text);
    void OnSensitiveSliderChanged(float value);
    void OnADSSensitiveInputFieldChanged(const std::string& text);
    void OnADSSensitiveSliderChanged(float value);
    void OnLeaveMatchPressed();

private:
    void Load();
    void Save();
    bool loaded_ = false;  // the controls showed the stored values: closing saves them
};

// On the HUD canvas: opens and closes the pause menu.
class PauseMenuToggle : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> pauseMenu;
    void Update() override;
};

// Builds the (closed) panel and its toggle on a canvas of their own, above the match HUD.
PauseMenu* BuildPauseMenu();

}  // namespace Korvane
