/*
 * Carries an airstrike from the trigger pull to the falling missiles, together with the top-down
 * map that aims it. On the controlling peer Update opens the view, drags move the view's camera,
 * and the launch button hands the camera's position to LauchAirstrike, which sends it as custom
 * action 5 and closes the view shortly after. ServerAcceptsCustomAction5 judges the request and
 * CustomAction5_Reliable creates the missiles. Two counts are kept apart: missleCount feeds the
 * display and the local checks, _serverLaunchesLeft decides acceptance. Initialize has to come
 * first, because it sets the player and the counts the other methods read.
 */
#include "game/weapons/Airstrike.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Selectable.h"
#include "game/control/FirstPersonController.h"
#include "game/control/TouchScreenHud.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/util/MapArea.h"
#include "game/weapons/AirstrikeMissleInstance.h"
#include "game/weapons/GenericFPSAnimationsManager.h"
#include "game/weapons/WeaponMoveMent.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Vector2;
using Engine::Vector3;
using Tessary::PlayerStatus;

namespace {
constexpr float CloseDelay = 0.2f;  // seconds from launch to closing the view

bool IsHostPeer() { return Netcode::NetworkSystem::Current().mode() == Netcode::NetworkMode::Host; }
}  // namespace

// ---- Airstrike: the held item ----

void Airstrike::SetMissleCount(int value) {
    missleCount = value;
    UpdateFPUI();
}

bool Airstrike::IsViewOpen() const { return AirstrikeView && AirstrikeView->activeSelf(); }

float Airstrike::ViewHeight() const {
    if (AirstrikeView)
        if (auto* view = AirstrikeView->GetComponent<AirstrikeInstance>()) return view->AirStrikeCamHeight;
    return 100;
}

void Airstrike::Initialize(Engine::SceneObject& player) {
    basePlayer = player.GetComponent<Tessary::BaseNetworkPlayer>();
    // Both counts are filled before the early return below, because the server also judges
    // launches of players it does not control.
    missleCount = _serverLaunchesLeft = FullMissleCount;
    if (!basePlayer || !basePlayer->IsController()) {
        sceneObject().SetActive(false);
        return;
    }
    controller = player.GetComponent<Tessary::Control::FirstPersonController>();
    // Targets are set before enabling; BuildHeldItem leaves this component and the animations
    // manager disabled until then.
    if (weaponMovement) {
        weaponMovement->ObserveTargetVer = controller ? controller->cameraTransform : nullptr;
        weaponMovement->ObserveTargetHori = &player.transform();
        weaponMovement->SetEnabled(true);
    }
    if (genericFPSAnimationsManager) {
        genericFPSAnimationsManager->firstPersonController = controller;
        genericFPSAnimationsManager->movement = controller ? controller->movement() : nullptr;
        genericFPSAnimationsManager->SetEnabled(true);
    }
    playerCamera = basePlayer->PlayerCamera;
    remoteActions = player.GetComponent<Tessary::EquipmentRemoteActions>();
    if (!AirstrikeViewTemplate.empty()) {
        AirstrikeView = Engine::Templates::Instantiate(AirstrikeViewTemplate);
        if (AirstrikeView) {
            // Without this back pointer the view's launch button does nothing.
            if (auto* view = AirstrikeView->GetComponent<AirstrikeInstance>()) view->airstrike = this;
            AirstrikeView->SetActive(false);
        }
    }
    if (basePlayer->ShowFirstPersonVisualEffect())
        if (ThirdEquipmentStatusUI* third = ThirdEquipmentStatusUI::singleton()) {
            third->SetIcon(Icon);
            third->SetCount(missleCount);  // not the count of a grenade this slot held before
        }
}

void Airstrike::Hold() {
    if (!basePlayer || !basePlayer->IsController()) return;
    // The flag keeps a repeated Hold from adding the handler twice, and lets UnHold and OnDestroy
    // remove it just once.
    if (!_subscribed) {
        basePlayer->PlayerStatusChangeEventHandlers.Add(this, &Airstrike::OnPlayerStatusChanged);
        _subscribed = true;
    }
    // Activation precedes UpdateFPUI, which skips the carried-item panel while this object is
    // inactive.
    sceneObject().SetActive(true);
    if (genericFPSAnimationsManager) genericFPSAnimationsManager->PlayHoldAnim();
    UpdateFPUI();
}

void Airstrike::UnHold() {
    if (!basePlayer || !basePlayer->IsController()) return;
    if (_subscribed) {
        basePlayer->PlayerStatusChangeEventHandlers.Remove(this, &Airstrike::OnPlayerStatusChanged);
        _subscribed = false;
    }
    // Switching away with the map open gives the player their view back.
    Interrupt();
    sceneObject().SetActive(false);
    UpdateFPUI();
}

void Airstrike::OnDestroy() {
    if (_subscribed && basePlayer) basePlayer->PlayerStatusChangeEventHandlers.Remove(this, &Airstrike::OnPlayerStatusChanged);
    _subscribed = false;
    // The view was instantiated without a parent, so it has to be destroyed explicitly.
    if (AirstrikeView) Engine::Object::Destroy(AirstrikeView.get());
}

// Restores both counts together. Raising just the shown one would let the player open the map and
// launch, only for the server to refuse.
void Airstrike::Refill() {
    _serverLaunchesLeft = FullMissleCount;
    SetMissleCount(FullMissleCount);
}

void Airstrike::UpdateFPUI() {
    if (!basePlayer || !basePlayer->ShowFirstPersonVisualEffect()) return;
    // The third slot's counter shows the strikes left whether or not the airstrike is in hand.
    if (ThirdEquipmentStatusUI* third = ThirdEquipmentStatusUI::singleton()) third->SetCount(missleCount);
    // When the item is put away the panel belongs to whatever is in hand, so only the slot counter
    // above is refreshed.
    if (!sceneObject().activeInHierarchy()) return;
    if (Tessary::PlayerStatusUI* panel = Tessary::PlayerStatusUI::Singleton()) {
        panel->UpdateCarryingItemIcon(Icon);
        panel->UpdateItemQuantity1(missleCount);
    }
}

void Airstrike::Update() {
    // The controller is null on peers that do not control the player, so input is ignored there.
    if (!controller) return;
    if (controller->Inputs.IsTriggerPulled() && !IsViewOpen() && missleCount > 0) OpenAirstrike();
}

void Airstrike::OpenAirstrike() {
    if (!AirstrikeView || IsViewOpen() || missleCount <= 0) return;
    Engine::SceneObject& view = *AirstrikeView;
    const Vector3 here = transform().position();
    view.SetActive(true);
    // Only x and z follow the player. The view keeps its own height, because the launch point is
    // read from it and the server checks its y.
    view.transform().SetPosition({here.x, view.transform().position().y, here.z});
    if (controller) controller->SetIsInputLockByEquipment(true);
    Tessary::Control::TouchScreenHud::SetHidden(true);
    if (playerCamera) playerCamera->SetEnabled(false);
    if (CrosshairController* crosshair = CrosshairController::Singleton()) crosshair->SetHidenState(true);
}

// Undoes each change made by OpenAirstrike. It does not test whether the view is open, so its
// callers check first; otherwise they would release an input lock that the view had not taken.
void Airstrike::CloseAirstrike() {
    if (AirstrikeView) AirstrikeView->SetActive(false);
    if (controller) controller->SetIsInputLockByEquipment(false);
    Tessary::Control::TouchScreenHud::SetHidden(false);
    if (playerCamera) playerCamera->SetEnabled(true);
    if (CrosshairController* crosshair = CrosshairController::Singleton()) crosshair->SetHidenState(false);
}

void Airstrike::LauchAirstrike(Vector3 position) {
    if (missleCount <= 0) return;
    if (remoteActions) remoteActions->CmdCustomAction5_Reliable(position, Vector3::zero());
    // The count drops at once, without waiting for the server's answer. With one strike left, a
    // second press during the closing delay finds 0 and stops at the check above.
    SetMissleCount(missleCount - 1);
    // On the routine runner of the view's owner, which stays active while the view closes.
    StartRoutine(CloseAfterLaunch());
}

Engine::Routine Airstrike::CloseAfterLaunch() {
    co_await Engine::Wait::Seconds(CloseDelay);
    // Death or switching items may have closed the view during the wait.
    if (IsViewOpen()) CloseAirstrike();
}

void Airstrike::Interrupt() {
    if (IsViewOpen()) CloseAirstrike();
}

void Airstrike::OnPlayerStatusChanged(PlayerStatus oldStatus, PlayerStatus newStatus) {
    if (oldStatus == PlayerStatus::Live && newStatus == PlayerStatus::Death) Interrupt();
}

void Airstrike::CustomAction_Reliable() {
    Engine::Log::Error("Airstrike.CustomAction_Reliable() is not supported");
}

// Runs its checks before taking a launch off the count, so a refused request costs the player
// nothing.
bool Airstrike::ServerAcceptsCustomAction5(Vector3 p1, Vector3) {
    if (!basePlayer || basePlayer->playerStatus.value() != PlayerStatus::Live) return false;
    if (_serverLaunchesLeft <= 0) return false;
    // The finite test must come first: a NaN height would make the comparison false and slip
    // through. With a view height of 100 and a tolerance of 1, y = 100.8 passes and 101.5 is
    // refused.
    if (!p1.IsFinite() || std::fabs(p1.y - ViewHeight()) > LaunchHeightTolerance) return false;
    // A scene without a MapArea puts no limit on x and z.
    if (const Utilities::MapArea* area = Utilities::MapArea::Current(); area && !area->Contains(p1)) return false;
    --_serverLaunchesLeft;
    return true;
}

void Airstrike::CustomAction5_Reliable(Vector3 p1, Vector3) {
    for (const Vector3& offset : LauchMissleOffsets) {
        // Offsets are added to the launch point: (10, 100, 5) with offset (3, 0, -2) starts a
        // missile at (13, 100, 3). An empty list creates none.
        Engine::SceneObject* missle = Engine::Templates::Instantiate(missleTemplate, p1 + offset);
        if (!missle) return;
        if (IsHostPeer() && basePlayer)
            if (auto* instance = missle->GetComponent<AirstrikeMissleInstance>()) instance->owner = basePlayer->netIdentity();
    }
}

// ---- AirstrikeInstance: the map view ----

void AirstrikeInstance::OnEnable() {
    // Done once, so later activations do not reset the camera's rotation.
    if (!_placed && airstrikeCamera) {
        // Straight down, the top of the screen to the north (+Z), at the map camera's height.
        Engine::Transform& t = airstrikeCamera->transform();
        t.SetPosition({t.position().x, AirStrikeCamHeight, t.position().z});
        t.SetRotation(Engine::Quaternion::Euler(90, 0, 0));
        _placed = true;
    }
    // A finger lifted while the view was inactive went unnoticed, so an old drag must not carry
    // over.
    DragMapFingerId = -1;
    // Opened at 12.0 s with a PrepareTime of 0.5, the view reads input only after 12.5 s.
    ReadyTime = Engine::Time::time() + PrepareTime;
    if (ui) ui->SetActive(true);
}

void AirstrikeInstance::OnDisable() {
    if (ui) ui->SetActive(false);
}

void AirstrikeInstance::OnDestroy() {
    if (ui) Engine::Object::Destroy(ui);
    ui = nullptr;
}

// Records where the drag starts on screen and in the world. A second finger touching down takes
// the drag over from the first.
void AirstrikeInstance::Began(int fingerId, Vector2 at) {
    DragMapFingerId = fingerId;
    hit_position = {at.x, at.y, 0};
    if (airstrikeCamera) camera_position = airstrikeCamera->transform().position();
}

// Moves the camera against the finger, so the ground seems to stick to it. Both points are
// converted through the same camera, so its present position cancels out and the offset is
// measured from the drag's start. With a half height of 30 on a 1080-pixel-high screen, dragging
// 108 pixels up gives a.z - b.z = 6, and a camera that began at z = 10 goes to 4.
void AirstrikeInstance::Moved(Vector2 at) {
    if (!airstrikeCamera) return;
    hit_position.z = AirStrikeCamHeight;
    const Vector3 a = airstrikeCamera->ScreenToWorldPoint({at.x, at.y, AirStrikeCamHeight});
    const Vector3 b = airstrikeCamera->ScreenToWorldPoint(hit_position);
    airstrikeCamera->transform().SetPosition(
        {camera_position.x - (a.x - b.x), AirStrikeCamHeight, camera_position.z - (a.z - b.z)});
}

void AirstrikeInstance::Update() {
    if (Engine::Time::time() <= ReadyTime) return;
    const auto& touches = Engine::Input::touches();
    for (const Engine::Touch& touch : touches) {
        switch (touch.phase) {
            case Engine::TouchPhase::Began: Began(touch.fingerId, touch.position); break;
            case Engine::TouchPhase::Moved:
                if (touch.fingerId == DragMapFingerId) Moved(touch.position);
                break;
            case Engine::TouchPhase::Ended:
            case Engine::TouchPhase::Canceled:
                if (touch.fingerId == DragMapFingerId) DragMapFingerId = -1;
                break;
            default: break;
        }
    }
    if (!touches.empty()) return;
    // Desktop: the left mouse button drags like a finger.
    if (Engine::Input::GetMouseButtonDown(0)) Began(MouseFingerId, Engine::Input::mousePosition());
    // A button already held when input opens moves nothing, because no Began recorded a starting
    // point for it.
    if (DragMapFingerId == MouseFingerId) {
        if (Engine::Input::GetMouseButton(0)) Moved(Engine::Input::mousePosition());
        else DragMapFingerId = -1;
    }
}

void AirstrikeInstance::LaunchAirstrike() {
    // The camera shares this object, so its position is both the point at the centre of the map
    // and the height the server expects.
    if (airstrike) airstrike->LauchAirstrike(transform().position());
}

}  // namespace Korvane
