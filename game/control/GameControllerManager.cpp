/*
 * Connects the local player's controller to its input devices and works out the look sensitivity
 * they share. SetFirstPersonController picks touch or desktop input and activates the device
 * objects; Update then keeps the desktop device in step with connected gamepads and slows the look
 * while the aim rests on a target. The sensitivity values live in a per-peer state that Awake
 * loads from the preferences and GlobalLookSensitive multiplies together for the input code.
 */
#include "game/control/GameControllerManager.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "game/control/DefaultInput.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/DamageIndicator.h"
#include "game/player/TagsConstants.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary::Control {

LookSensitivityState& GameControllerManager::State() { return Engine::Peer::Current().Statics<LookSensitivityState>(); }

// Three independent factors: with a setting of 2, an equipment factor of 0.5 and an aim assist
// factor of 0.35, the look runs at 0.35. A zero in any of them stops the view.
float GameControllerManager::GlobalLookSensitive() {
    const LookSensitivityState& s = State();
    return s.SensitivitySetting * s.SensitivityChangeByEquipment * s.AimAssitingMultiplierRuntime;
}

// Lower levels slow the look more; level 4 leaves it unchanged. A number outside 0 to 4, such as a
// bad stored preference, behaves like level 2.
float GameControllerManager::AimAssitLevelToSensitiveMultiplier(int level) {
    switch (level) {
        case 0: return 0.2f;
        case 1: return 0.35f;
        case 2: return 0.5f;
        case 3: return 0.75f;
        case 4: return 1.0f;
        default: return 0.5f;
    }
}

namespace {
struct TouchChoice {
    bool forcedForThisRun = false;
};
}  // namespace

bool GameControllerManager::TouchInputForced() {
    Engine::Peer& peer = Engine::Peer::Current();
    // Either source is enough. Passing false to ForceTouchInputForThisRun therefore does not
    // switch off a stored preference of 1.
    return peer.Statics<TouchChoice>().forcedForThisRun || peer.Prefs().GetInt(ForceTouchInputKey, 0) == 1;
}

void GameControllerManager::ForceTouchInputForThisRun(bool forced) {
    Engine::Peer::Current().Statics<TouchChoice>().forcedForThisRun = forced;
}

bool GameControllerManager::IsMobilePlatform() {
    const std::string& os = Engine::Peer::Current().Device().operatingSystem;
    // Searches for a part of the name, so extra text around it does no harm, but upper and lower
    // case must match.
    return os.find("Android") != std::string::npos || os.find("iOS") != std::string::npos;
}

void GameControllerManager::Awake() {
    auto& prefs = Engine::Peer::Current().Prefs();
    LookSensitivityState& s = State();
    s.SensitivitySetting = prefs.GetFloat(SensitivityKey, SensitivityDefaultValue);
    s.ADSSensitivitySetting = prefs.GetFloat(ADSSensitivityKey, ADSSensitivityDefaultValue);
    s.AimAssitingLevel = prefs.GetInt(AimAssistLevelKey, DefaultAimAssistLevel);
    // The level becomes a factor here, and Update only reads that factor. Code that changes the
    // level later must set the multiplier too.
    s.AimAssitingMultiplier = AimAssitLevelToSensitiveMultiplier(s.AimAssitingLevel);
}

void GameControllerManager::SetFirstPersonController(FirstPersonController* controller) {
    Utilities::LogUtilities::Log(sceneObject(), "GameControllerManager.SetFirstPersonController() for [" +
                                                   (controller ? controller->sceneObject().name() : std::string()) + "]");
    // Must be set before any device is activated below, because DefaultInput reads it in its
    // OnEnable. A null controller is accepted: touch is then not bound and the damage indicator is
    // left alone.
    firstPersonController = controller;
    basePlayer = controller ? &controller->sceneObject() : nullptr;
    if (AutoDecetectInput) {
        const bool touch = IsMobilePlatform() || TouchInputForced();
        // With automatic detection the two flags are overwritten as opposites; values set
        // beforehand count only when detection is off.
        EnableTpuchInputWhenPlayerSetted = touch;
        EnableDefaultInputWhenPlayerSetted = !touch;
        if (!touch && defaultInput) defaultInput->sceneObject().SetActive(true);
    } else if (EnableDefaultInputWhenPlayerSetted && defaultInput) {
        defaultInput->sceneObject().SetActive(true);
    }
    // Has to be settled before the call below, which does nothing unless touch is bound.
    touchBound_ = EnableTpuchInputWhenPlayerSetted && touchInput && controller;
    if (touchBound_) touchInput->SetActive(true);
    UpdateSharedDesktopDevice();
    if (!damageIndicator) damageIndicator = DamageIndicator::Singleton();
    if (controller && damageIndicator) damageIndicator->Setup(controller->transform());
}

void GameControllerManager::UpdateSharedDesktopDevice() {
    if (!AutoDecetectInput || !touchBound_ || !defaultInput || EnableDefaultInputWhenPlayerSetted) return;
    // With touch forced on a desktop the device stays on; on a phone it runs only while a gamepad
    // is connected. Update repeats the check every frame, so plugging one in or out takes effect
    // during play.
    const bool wanted = !IsMobilePlatform() || Engine::Input::state().gamepadCount() > 0;
    // Done once and before activation, so the device's first frame already shares the record.
    // Repeating it each frame would undo the player's own cursor lock.
    if (!defaultInput->SharesRecordWithTouch) {
        defaultInput->SharesRecordWithTouch = true;
        defaultInput->IsCursorLocked = false;
    }
    if (defaultInput->sceneObject().activeSelf() != wanted) defaultInput->sceneObject().SetActive(wanted);
}

void GameControllerManager::Update() {
    UpdateSharedDesktopDevice();
    LookSensitivityState& s = State();
    FirstPersonController* controller = firstPersonController.get();
    // Level 4 has a factor of 1, so casting a ray for it would change nothing.
    if (s.AimAssitingLevel == 4 || !controller || !controller->cameraTransform) return;
    bool onTarget = false;
    // With no ray function set, or a ray that returns no tag, the aim counts as off target and the
    // factor goes back to 1.
    if (aimRaycast) {
        const Engine::Transform& cam = *controller->cameraTransform;
        auto tag = aimRaycast(cam.position(), cam.forward(), AimAssistRayLength, AimAssistMask, *controller);
        onTarget = tag && *tag == TagsConstants::DamageAble;
    }
    s.AimAssitingMultiplierRuntime = onTarget ? s.AimAssitingMultiplier : 1.f;
}

}  // namespace Korvane::Tessary::Control
