#pragma once
// The phone input: multi-touch into the local player's input record and view rotation. A floating
// movement pad on the left, a look area over the rest of the screen, and buttons for fire (with and
// without steering the view), aim, jump, crouch, the third item and a swipe area that switches weapons
// (swipe) or reloads (tap). One finger per role, tracked by the platform's finger id.
//
// Touch-down zones are tested in this order: FireNonRot, EquipmentArea, Crouch, ThrdEquipment,
// WalkingArea; anywhere else is the look area, where Jump, Aim and Fire sit, so a finger on them also
// steers the view when no other finger is looking. The view is placed absolutely from the drag's anchor:
// a finger back at its touch-down point puts the view back where the drag began (until a change of the
// look sensitivity, such as aim assist engaging, re-anchors the drag).
//
// While the pause menu holds the controls or the layout editor is open, nothing is written but "still"
// (no movement, no firing); fingers lifted meanwhile give up their roles without acting.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine::Ui {
class Canvas;
class Image;
class RectTransform;
class Slider;
}  // namespace Korvane::Engine::Ui

namespace Korvane::Tessary::Control {

class FirstPersonController;
class GameControllerManager;
class IEquipmentSwitchRequests;
class TouchButtonCustomizer;

class TouchScreenControlInput : public Engine::Component {
public:
    static constexpr float sensitiveConstant = 0.7f;
    static constexpr const char* AutoADSWhileFireKey = "AutoADSWhileFire";  // int, 1 = on
    static constexpr float MaxPitch = 75;  // degrees either way

    // The active touch input of the current peer, or null.
    static TouchScreenControlInput* Singleton();
    // Aim automatically while the fire button is held (per peer; read at start, written by the pause menu).
    static bool& AutoADSWhileFire();

    float ScreenResolutionSensitiveSlaceValue = 1;  // look-sensitivity scale; × screen width / screenBaseWidge at start
    float lastRotateSensitive = 0;                  // the sensitivity the current look drag uses
    Engine::Ref<GameControllerManager> gameControllerManager;
    Engine::Ref<FirstPersonController> firstPersonController;
    Engine::Ref<IEquipmentSwitchRequests> equipmentManager;
    Engine::Transform* RotationX = nullptr;  // the player body (yaw)
    Engine::Vector2 IniRot;                  // yaw and pitch at the start of the current look drag
    Engine::Transform* RotationY = nullptr;  // the controller's camera (pitch)
    Engine::Ref<Engine::Ui::Canvas> canvas;
    Engine::Transform* UiRoot = nullptr;     // parent of the customisable buttons
    Engine::Ref<Engine::Ui::Image> WalkingArea, MovePadOutline, MovePadDot, Jump, Fire, ThrdEquipment, FireNonRot, Aim,
        EquipmentArea, Crouch;
    float FullMovementSpeedDistance = 300;               // px of pad travel that mean full speed (scaled at start)
    float SprintingThreshold = 0.8f;                     // forward pad value above which the player sprints
    float EquipmentAreaTriggerSwitchWeaponDistance = 100;  // px: a longer drag on the swipe area is a swipe
    Engine::Color OriginColor{0.08f, 0.09f, 0.11f, 0.55f};
    Engine::Color ActivateColor{1, 0, 0, 1};
    float screenBaseWidge = 1920;  // reference screen width, px
    bool IsManualyAim = false;     // aim was switched on with the aim button
    Engine::Vector2 MFIniPos;      // where the movement finger touched down
    Engine::Vector2 VFIniPos;      // where the current look drag was anchored
    int FingerId_Movement = -1, FingerId_Rotate = -1, FingerID_Fire = -1, FingerID_FireNonRot = -1, FingerID_Jump = -1,
        FingerID_OnEquipmentArea = -1;
    Engine::Vector2 FingerID_OnEquipmentArea_InitialPosition;
    Engine::Vector3 moveDirInput;  // the last pad value
    Engine::Ref<Engine::SceneObject> CustomizeTool;  // the layout editor's panel
    Engine::Ref<Engine::Ui::Slider> HUDSizeSlider;    // the editor's size slider, shared by the button editors

    // Degrees of view per pixel of drag.
    float RotateSensitive() const;
    // Hides or shows the canvas; input keeps being processed either way.
    void SetUIHideStatus(bool IsHide);
    // Whether a window pixel lies inside an element's rectangle (an inactive element contains nothing).
    static bool IsInRect(const Engine::Ui::RectTransform& rect, Engine::Vector2 screenPoint);
    static bool IsInRect(const Engine::Ui::Image* zone, Engine::Vector2 screenPoint);

    void OpenCustomization();
    // Saves every button's layout, writes the store and closes the editor.
    void CloseCustomization();
    void ResetCustomization();
    bool IsCustomizing() const;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // Takes the manager's controller, its equipment and its two transforms; false when there is none.
    bool BindController();
    void Began(int finger, Engine::Vector2 point);
    // Gives up every role of `finger`; `act` false skips the swipe area's reload or switch.
    void Release(int finger, Engine::Vector2 point, bool act);
    void ReleaseLostFingers();
    void Steer(int finger, Engine::Vector2 point);
    void AnchorLook(Engine::Vector2 point);
    void WriteStill();
    void ShowPad(bool shown);
    bool HoldingThird() const;
    std::vector<TouchButtonCustomizer*> Customizers() const;
    static void Colour(const Engine::Ref<Engine::Ui::Image>& button, Engine::Color color);
};

}  // namespace Korvane::Tessary::Control
