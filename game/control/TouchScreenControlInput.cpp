/*
 * Turns the current peer's touches into writes to the controller's Inputs record and into its view
 * rotation. Update passes the touches to Began, which gives a finger a role by the zone it lands
 * on, to Release, which takes its roles away, and to Steer, which moves the pad or the view. The
 * roles are the finger id fields, where -1 means free, and one finger can hold the look role
 * together with Jump or Fire. BindController must have found a controller before any of this runs,
 * and Start scales the pixel distances to the screen.
 */
#include "game/control/TouchScreenControlInput.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/control/ControlLocks.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/control/IEquipmentSwitchRequests.h"
#include "game/control/TouchButtonCustomizer.h"
#include "game/control/TouchScreenInputWrapper.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary::Control {

using Engine::TouchPhase;
using Engine::Vector2;
using Engine::Vector3;

namespace {

struct TouchInputStatics {
    Engine::Ref<TouchScreenControlInput> singleton;
    bool autoADSWhileFire = true;
};

// Kept with the peer rather than in a plain global, so each peer has its own active input and
// auto-aim setting.
TouchInputStatics& Statics() { return Engine::Peer::Current().Statics<TouchInputStatics>(); }

constexpr int ThirdSlot = 2;

}  // namespace

TouchScreenControlInput* TouchScreenControlInput::Singleton() { return Statics().singleton.get(); }

bool& TouchScreenControlInput::AutoADSWhileFire() { return Statics().autoADSWhileFire; }

float TouchScreenControlInput::RotateSensitive() const {
    return GameControllerManager::GlobalLookSensitive() * sensitiveConstant * ScreenResolutionSensitiveSlaceValue;
}

void TouchScreenControlInput::SetUIHideStatus(bool IsHide) {
    if (canvas) canvas->SetEnabled(!IsHide);
}

bool TouchScreenControlInput::IsInRect(const Engine::Ui::RectTransform& rect, Vector2 screenPoint) {
    return rect.sceneObject().activeInHierarchy() && rect.ContainsScreenPoint(screenPoint);
}

// An unassigned zone contains nothing, so Began simply goes on to test the next one.
bool TouchScreenControlInput::IsInRect(const Engine::Ui::Image* zone, Vector2 screenPoint) {
    return zone && IsInRect(zone->rectTransform(), screenPoint);
}

std::vector<TouchButtonCustomizer*> TouchScreenControlInput::Customizers() const {
    if (!UiRoot) return {};
    return UiRoot->sceneObject().GetComponentsInChildren<TouchButtonCustomizer>();
}

void TouchScreenControlInput::OpenCustomization() {
    for (TouchButtonCustomizer* customizer : Customizers()) {
        // The slider is handed over before the customizer is enabled, so it is in place for
        // whatever enabling sets off.
        customizer->HUDSizeSlider = HUDSizeSlider.get();
        customizer->SetEnabled(true);
    }
    // The slider stays hidden until there is a selected button for it to act on.
    if (HUDSizeSlider) HUDSizeSlider->sceneObject().SetActive(TouchButtonCustomizer::lastSelectedButton() != nullptr);
    if (CustomizeTool) CustomizeTool->SetActive(true);
}

void TouchScreenControlInput::CloseCustomization() {
    for (TouchButtonCustomizer* customizer : Customizers()) {
        customizer->Save();
        customizer->SetEnabled(false);
    }
    // The store is written once, after every button has saved its layout.
    sceneObject().peer().Prefs().Save();
    if (HUDSizeSlider) HUDSizeSlider->sceneObject().SetActive(false);
    if (CustomizeTool) CustomizeTool->SetActive(false);
}

// The panel stays open, so IsCustomizing remains true and Update keeps the player still.
void TouchScreenControlInput::ResetCustomization() {
    for (TouchButtonCustomizer* customizer : Customizers()) customizer->ResetToDefault();
    if (HUDSizeSlider) HUDSizeSlider->sceneObject().SetActive(false);
}

// The panel's active state is the only record that the editor is open, so without a panel the
// input never counts as customizing.
bool TouchScreenControlInput::IsCustomizing() const { return CustomizeTool && CustomizeTool->activeInHierarchy(); }

void TouchScreenControlInput::Start() {
    // The distances are multiplied in place, so this must run only once. On a 2400 px wide screen
    // the scale is 2400 / 1920 = 1.25, which turns the 300 px pad distance into 375 and the 100 px
    // swipe distance into 125.
    const float widthScale = static_cast<float>(sceneObject().peer().Display().width) / screenBaseWidge;
    FullMovementSpeedDistance *= widthScale;
    ScreenResolutionSensitiveSlaceValue *= widthScale;
    EquipmentAreaTriggerSwitchWeaponDistance *= widthScale;
    AutoADSWhileFire() = sceneObject().peer().Prefs().GetInt(AutoADSWhileFireKey, 1) == 1;
}

void TouchScreenControlInput::OnEnable() {
    // The buttons' rectangles are hit areas from the first frame: fit the canvas now rather than at the
    // UI system's next pass.
    if (auto* ui = Engine::Ui::UiSystem::Current()) ui->Refresh();
    // A failed bind is not final: the input still registers itself, and Update binds as soon as
    // the manager has a controller.
    if (!BindController())
        Utilities::LogUtilities::LogWarning(sceneObject(), "TouchScreenControlInput enabled without a first-person controller");
    ShowPad(false);
    Statics().singleton = this;
}

// Stores a null controller too, which is what stops Update and Release. On false the equipment and
// the transforms keep their earlier values, so test firstPersonController before using them.
bool TouchScreenControlInput::BindController() {
    FirstPersonController* controller = gameControllerManager ? gameControllerManager->firstPersonController.get() : nullptr;
    firstPersonController = controller;
    if (!controller) return false;
    equipmentManager = controller->sceneObject().GetComponent<IEquipmentSwitchRequests>();
    RotationX = &controller->transform();
    RotationY = controller->cameraTransform;
    return true;
}

void TouchScreenControlInput::OnDisable() {
    const Vector2 nowhere;
    // The list copies the ids before Release changes the fields. A finger with two roles appears
    // twice; its first Release clears both, and the second finds nothing to do.
    for (int finger : {FingerId_Movement, FingerId_Rotate, FingerID_Fire, FingerID_FireNonRot, FingerID_Jump,
                       FingerID_OnEquipmentArea})
        if (finger >= 0) Release(finger, nowhere, false);
    // Another input may have registered since, and its entry must survive this one being switched
    // off.
    if (Statics().singleton == this) Statics().singleton = nullptr;
}

void TouchScreenControlInput::Colour(const Engine::Ref<Engine::Ui::Image>& button, Engine::Color color) {
    if (button) button->color = color;
}

void TouchScreenControlInput::ShowPad(bool shown) {
    if (MovePadOutline) MovePadOutline->sceneObject().SetActive(shown);
    if (MovePadDot) MovePadDot->sceneObject().SetActive(shown);
}

bool TouchScreenControlInput::HoldingThird() const {
    return equipmentManager && equipmentManager->CurrentHoldingIndexValue() == ThirdSlot;
}

// Aim and crouch are left as they are, because they are toggles that should outlast a pause. The
// caller must have checked the controller.
void TouchScreenControlInput::WriteStill() {
    ControlInput& inputs = firstPersonController->Inputs;
    inputs.SetMoveDirection(Vector3::zero());
    inputs.SetRun(false);
    inputs.SetJump(false);
    inputs.SetIsTriggerPulled(false);
    inputs.SetIsReloadPressed(false);
}

void TouchScreenControlInput::Update() {
    // A new local player (bound while this input was already on) takes over the fingers' roles.
    if (gameControllerManager && gameControllerManager->firstPersonController != firstPersonController) BindController();
    if (!firstPersonController) return;
    const auto& touches = TouchScreenInputWrapper::touches();
    // Began is not called in this branch, so a finger put down during the pause has no role
    // afterwards until it is lifted and put down again. A finger held on a fire button keeps its
    // role but does not resume firing, since only Began pulls the trigger.
    if (PauseMenuControlLock::Current().IsPauseMenuLockControl || IsCustomizing()) {
        WriteStill();
        // Fingers lifted meanwhile give up their roles, so a later finger with a reused id inherits none.
        for (const Engine::Touch& touch : touches)
            if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
                Release(touch.fingerId, touch.position, false);
        ReleaseLostFingers();
        return;
    }
    for (const Engine::Touch& touch : touches) {
        if (touch.phase == TouchPhase::Began) Began(touch.fingerId, touch.position);
        else if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
            Release(touch.fingerId, touch.position, true);
        // Runs right after Began, so the pad dot is under the finger in the same frame. After
        // Release the finger matches no role and this does nothing.
        Steer(touch.fingerId, touch.position);
    }
    ReleaseLostFingers();
}

// Catches fingers that left the touch list without an Ended or Canceled phase. Without this their
// role would stay taken and the player could go on walking or firing.
void TouchScreenControlInput::ReleaseLostFingers() {
    const auto& touches = TouchScreenInputWrapper::touches();
    for (int finger : {FingerId_Movement, FingerId_Rotate, FingerID_Fire, FingerID_FireNonRot, FingerID_Jump,
                       FingerID_OnEquipmentArea}) {
        if (finger < 0) continue;
        const bool down = std::any_of(touches.begin(), touches.end(),
                                      [finger](const Engine::Touch& t) { return t.fingerId == finger; });
        if (!down) Release(finger, {}, false);
    }
}

void TouchScreenControlInput::AnchorLook(Vector2 point) {
    float pitch = RotationY ? RotationY->localEulerAngles().x : 0;
    // Euler angles run from 0 to 360, while Steer limits the pitch to 75 either way, so an upward
    // look of 350 must become -10. The threshold of 76 lies just above that limit and leaves
    // downward angles such as 60 alone.
    if (pitch > 76 && pitch < 360) pitch -= 360;
    IniRot = {RotationX ? RotationX->localEulerAngles().y : 0, pitch};
    VFIniPos = point;
}

// The first zone that matches wins. Crouch, the third item and Aim act at once and take no role of
// their own, so lifting the finger does not undo them.
void TouchScreenControlInput::Began(int finger, Vector2 point) {
    ControlInput& inputs = firstPersonController->Inputs;
    if (IsInRect(FireNonRot.get(), point)) {
        FingerID_FireNonRot = finger;
        inputs.SetIsTriggerPulled(true);
    } else if (IsInRect(EquipmentArea.get(), point)) {
        FingerID_OnEquipmentArea = finger;
        FingerID_OnEquipmentArea_InitialPosition = point;
    } else if (IsInRect(Crouch.get(), point)) {
        inputs.SetCrouch(!inputs.crouch());
        Colour(Crouch, inputs.crouch() ? ActivateColor : OriginColor);
    } else if (IsInRect(ThrdEquipment.get(), point)) {
        if (HoldingThird()) {
            firstPersonController->MainSecondaryEquipmentSwitch();
            Colour(ThrdEquipment, OriginColor);
        } else {
            firstPersonController->SwitchToThirdEquipment();
            Colour(ThrdEquipment, ActivateColor);
        }
    } else if (IsInRect(WalkingArea.get(), point)) {
        FingerId_Movement = finger;
        MFIniPos = point;
        // Moved before it is shown, so the pad does not appear at its previous place.
        if (MovePadOutline) MovePadOutline->transform().SetPosition({point.x, point.y, 0});
        ShowPad(true);
    } else {
        // A second finger in the look area leaves the current drag alone but can still press Jump,
        // Aim or Fire.
        if (FingerId_Rotate < 0) {
            AnchorLook(point);
            FingerId_Rotate = finger;
        }
        if (IsInRect(Jump.get(), point)) {
            inputs.SetJump(true);
            FingerID_Jump = finger;
        }
        if (IsInRect(Aim.get(), point)) {
            inputs.SetIsAimPressed(!inputs.IsAimPressed());
            Colour(Aim, inputs.IsAimPressed() ? ActivateColor : OriginColor);
            // Lets Release tell aim chosen with the button from aim that firing switched on.
            IsManualyAim = inputs.IsAimPressed();
        } else if (IsInRect(Fire.get(), point)) {
            inputs.SetIsTriggerPulled(true);
            FingerID_Fire = finger;
            if (AutoADSWhileFire()) {
                inputs.SetIsAimPressed(true);
                Colour(Aim, inputs.IsAimPressed() ? ActivateColor : OriginColor);
            }
        }
    }
}

void TouchScreenControlInput::Release(int finger, Vector2 point, bool act) {
    if (!firstPersonController) return;
    ControlInput& inputs = firstPersonController->Inputs;
    // Movement and look exclude each other, but the checks below stand alone because a look finger
    // may also hold Jump or Fire.
    if (finger == FingerId_Movement) {
        FingerId_Movement = -1;
        moveDirInput = Vector3::zero();
        inputs.SetMoveDirection(moveDirInput);
        inputs.SetRun(false);
        ShowPad(false);
    } else if (finger == FingerId_Rotate) {
        FingerId_Rotate = -1;
    }
    if (finger == FingerID_OnEquipmentArea) {
        // Only the distance between touch-down and lift counts, not the direction: with the limit
        // at 100 px, 60 px is a tap and 130 px a swipe.
        const bool tap = (point - FingerID_OnEquipmentArea_InitialPosition).magnitude() < EquipmentAreaTriggerSwitchWeaponDistance;
        if (act && tap) {
            // With the third item in hand a tap puts it away instead of reloading.
            if (HoldingThird()) {
                firstPersonController->MainSecondaryEquipmentSwitch();
                Colour(ThrdEquipment, OriginColor);
            } else {
                firstPersonController->StartRoutine(firstPersonController->ReloadClicked());
            }
        } else if (act) {
            // HoldingThird is asked before the switch, which may change the held index.
            if (HoldingThird()) Colour(ThrdEquipment, OriginColor);
            firstPersonController->MainSecondaryEquipmentSwitch();
        }
        FingerID_OnEquipmentArea = -1;
        FingerID_OnEquipmentArea_InitialPosition = Vector2::zero();
    }
    if (finger == FingerID_Jump) {
        inputs.SetJump(false);
        FingerID_Jump = -1;
    }
    if (finger == FingerID_Fire) {
        inputs.SetIsTriggerPulled(false);
        FingerID_Fire = -1;
        // Ends only the aim that firing brought on; a player who tapped Aim first keeps aiming
        // after the shot.
        if (AutoADSWhileFire() && !IsManualyAim) {
            inputs.SetIsAimPressed(false);
            Colour(Aim, OriginColor);
        }
    }
    if (finger == FingerID_FireNonRot) {
        inputs.SetIsTriggerPulled(false);
        FingerID_FireNonRot = -1;
    }
}

void TouchScreenControlInput::Steer(int finger, Vector2 point) {
    // A free role is stored as -1, so a negative id would match a role nobody holds.
    if (finger < 0) return;
    if (finger == FingerId_Movement) {
        // With a distance of 300 px, a finger 150 px right and 270 px up gives (0.5, 0.9). That is
        // above the 0.8 threshold, so the player sprints, sideways movement is cut to 0.15, and
        // the direction written is (0.15, 0, 0.9).
        Vector2 p = (point - MFIniPos) / FullMovementSpeedDistance;
        ControlInput& inputs = firstPersonController->Inputs;
        if (p.y > SprintingThreshold) {
            inputs.SetRun(true);
            p.x *= 0.3f;
        } else {
            inputs.SetRun(false);
        }
        moveDirInput = {p.x, 0, p.y};
        inputs.SetMoveDirection(moveDirInput);
        if (MovePadDot) MovePadDot->transform().SetPosition({point.x, point.y, 0});
    } else if (finger == FingerId_Rotate) {
        const float s = RotateSensitive();
        // The view is computed from the whole drag, so a new sensitivity would make it jump: 200
        // px at 0.1 is 20 degrees, but at 0.05 only 10. Anchoring again at the present view and
        // point applies the new value to further movement only.
        if (lastRotateSensitive != s) {
            lastRotateSensitive = s;
            AnchorLook(point);
        }
        const float yaw = IniRot.x + (point.x - VFIniPos.x) * s;
        // Screen y grows upward and a smaller pitch looks up, hence the reversed difference. From
        // pitch 10 at 0.1 degrees per pixel, dragging up 1000 px gives -90, held at -75; the
        // finger must come back 150 px before the view moves again.
        const float pitch = Engine::Mathf::Clamp(IniRot.y + s * (VFIniPos.y - point.y), -MaxPitch, MaxPitch);
        firstPersonController->SetRotation(Vector3{0, yaw, 0}, Vector3{pitch, 0, 0});
    }
}

}  // namespace Korvane::Tessary::Control
