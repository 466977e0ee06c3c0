#pragma once
// Binds the local player's controller to an input device and owns the look-sensitivity state: the user's
// sensitivity settings, the factor the held equipment applies while aiming, and aim assist, which slows the
// view while the screen centre rests on a damageable target. The scene object carries the tag
// "GameController".
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"

namespace Korvane {
class DamageIndicator;
}

namespace Korvane::Tessary::Control {

class FirstPersonController;
class DefaultInput;

// The process-wide look state (one per peer). Defaults are the values before any settings are read.
struct LookSensitivityState {
    float SensitivitySetting = 1.0f;
    float ADSSensitivitySetting = 0.7f;
    // Set by the held gun: ADSSensitivitySetting × its ADSSensitiveMultiplier while aiming, else 1.
    float SensitivityChangeByEquipment = 1.0f;
    int AimAssitingLevel = 2;  // 0–4; 4 = off
    float AimAssitingMultiplier = 1.0f;
    // AimAssitingMultiplier while on target, else 1.
    float AimAssitingMultiplierRuntime = 1.0f;
};

class GameControllerManager : public Engine::Component {
public:
    static constexpr float SensitivityDefaultValue = 1.0f;
    static constexpr float ADSSensitivityDefaultValue = 0.7f;
    static constexpr int DefaultAimAssistLevel = 2;
    static constexpr const char* Tag = "GameController";
    // Stored settings keys.
    static constexpr const char* SensitivityKey = "Sensitivity";
    static constexpr const char* ADSSensitivityKey = "ADSSensitivity";
    static constexpr const char* AimAssistLevelKey = "AimAssistLevel";
    static constexpr const char* ForceTouchInputKey = "ForceTouchInput";  // int, 1 = touch controls off phones too
    static constexpr float AimAssistRayLength = 100.f;

    // The current peer's look state.
    static LookSensitivityState& State();
    // SensitivitySetting × SensitivityChangeByEquipment × AimAssitingMultiplierRuntime.
    static float GlobalLookSensitive();
    // 0 → 0.2, 1 → 0.35, 2 → 0.5, 3 → 0.75, 4 → 1, anything else → 0.5.
    static float AimAssitLevelToSensitiveMultiplier(int level);

    // What the aim-assist ray hit: the tag of the object, or none for a miss. Given the ray's origin,
    // direction, length, layer mask and the bound controller (whose own character is to be ignored).
    using AimRaycast = std::function<std::optional<std::string>(Engine::Vector3 origin, Engine::Vector3 direction,
                                                                float maxDistance, int layerMask,
                                                                FirstPersonController& controller)>;

    Engine::Ref<DamageIndicator> damageIndicator;  // the scene's when unset
    Engine::Ref<FirstPersonController> firstPersonController;
    Engine::Ref<Engine::SceneObject> basePlayer;  // the bound player's object
    bool AutoDecetectInput = true;
    bool EnableDefaultInputWhenPlayerSetted = true;
    Engine::Ref<DefaultInput> defaultInput;  // the desktop device; its object is inactive until bound
    bool EnableTpuchInputWhenPlayerSetted = true;
    Engine::Ref<Engine::SceneObject> touchInput;  // the touch device's object, inactive until bound
    int AimAssistMask = ~0;
    AimRaycast aimRaycast;  // set by the scene; without one aim assist never finds a target

    // Reads the stored settings into the look state.
    void Awake() override;
    void Update() override;

    void SetFirstPersonController(FirstPersonController* controller);

    // Whether the device is a phone or tablet, where the touch device is chosen.
    static bool IsMobilePlatform();
    // Touch controls wanted on any platform: the stored setting, or for this run (the --touch option).
    static bool TouchInputForced();
    static void ForceTouchInputForThisRun(bool forced);

private:
    // The desktop device beside the touch controls: always where touch is forced, on a phone while a
    // gamepad is connected.
    void UpdateSharedDesktopDevice();
    bool touchBound_ = false;
};

}  // namespace Korvane::Tessary::Control
