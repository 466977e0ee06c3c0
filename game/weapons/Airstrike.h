#pragma once
// The airstrike: a third item that, fired, swaps the first-person view for a top-down map. The player drags
// the map to the target and presses launch; the launch is relayed to every peer, and each drops its own
// volley of missiles above the target (AirstrikeMissleInstance), which deal damage on the host only.
//
// The server allows as many launches per life as the item holds, from a living player holding it, and only
// above the map's area at the map camera's height; anything else is dropped before it reaches a peer.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector.h"
#include "engine/ui/Graphic.h"
#include "game/player/IEquipable.h"
#include "game/player/PlayerStatus.h"

namespace Korvane::Engine {
class Camera;
class SceneObject;
}  // namespace Korvane::Engine
namespace Korvane::Engine::Ui {
class Button;
}
namespace Korvane::Tessary {
class BaseNetworkPlayer;
class EquipmentRemoteActions;
namespace Control {
class FirstPersonController;
}
}  // namespace Korvane::Tessary

namespace Korvane {

class AirstrikeInstance;
class GenericFPSAnimationsManager;
class WeaponMoveMent;

class Airstrike : public Engine::Component, public Tessary::IEquipable {
public:
    Engine::Ui::Sprite Icon;
    Tessary::BaseNetworkPlayer* basePlayer = nullptr;
    Tessary::Control::FirstPersonController* controller = nullptr;  // controlling instance only
    Tessary::EquipmentRemoteActions* remoteActions = nullptr;
    Engine::Ref<Engine::Camera> playerCamera;
    WeaponMoveMent* weaponMovement = nullptr;
    GenericFPSAnimationsManager* genericFPSAnimationsManager = nullptr;
    int FullMissleCount = 1;                             // strikes per life, >= 0
    std::string AirstrikeViewTemplate;                   // the map view (with AirstrikeInstance and its camera)
    Engine::Ref<Engine::SceneObject> AirstrikeView;      // created from the template, inactive until opened
    std::vector<Engine::Vector3> LauchMissleOffsets;     // one missile per entry, from the launch point
    std::string missleTemplate;                          // one missile (with AirstrikeMissleInstance)
    // How far a launch point may sit from the map camera's height and still be accepted, units.
    float LaunchHeightTolerance = 1;

    int MissleCount() const { return missleCount; }
    void SetMissleCount(int value);
    bool IsViewOpen() const;

    void OpenAirstrike();
    void CloseAirstrike();
    void LauchAirstrike(Engine::Vector3 position);
    void Interrupt();
    void OnPlayerStatusChanged(Tessary::PlayerStatus oldStatus, Tessary::PlayerStatus newStatus);
    // The map view's height (the launch height).
    float ViewHeight() const;

    // IEquipable
    void Initialize(Engine::SceneObject& player) override;
    void Hold() override;
    void UnHold() override;
    void Refill() override;
    void CustomAction_Reliable() override;
    void CustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2) override;
    bool ServerAcceptsCustomAction5(Engine::Vector3 p1, Engine::Vector3 p2) override;

    void Update() override;
    void OnDestroy() override;

private:
    void UpdateFPUI();
    Engine::Routine CloseAfterLaunch();

    int missleCount = 1;
    int _serverLaunchesLeft = 1;  // the server's own count of this life's launches
    bool _subscribed = false;
};

// The map view: an orthographic camera on the view object looking straight down, dragged by one finger
// (or the mouse), and the launch button.
class AirstrikeInstance : public Engine::Component {
public:
    // The mouse drags the map as this finger when no finger touches the screen.
    static constexpr int MouseFingerId = 1000;

    float PrepareTime = 0.5f;  // seconds after opening during which touches are ignored
    float ReadyTime = Engine::Mathf::MostNegative;
    int DragMapFingerId = -1;
    Engine::Vector3 hit_position;    // screen point where the drag began (pixels)
    Engine::Camera* airstrikeCamera = nullptr;
    Engine::Vector3 camera_position; // camera position when the drag began
    float AirStrikeCamHeight = 100;  // world height of the map camera, units
    Airstrike* airstrike = nullptr;
    Engine::Ui::Button* launchButton = nullptr;
    Engine::SceneObject* ui = nullptr;  // the view's canvas (target mark, hint, launch button), shown with it

    void LaunchAirstrike();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Began(int fingerId, Engine::Vector2 at);
    void Moved(Engine::Vector2 at);
    bool _placed = false;
};

}  // namespace Korvane
