#pragma once
// A server-driven bot: the BOT component of an ordinary player object, switched on by the host. It writes
// the player's input record and turns body and camera through the controller, so movement, shooting,
// reloading and hit reporting take the same road as a human's.
//
// Two states: wandering (walk forward, turn away from obstacles, spin round when hurt) and attacking (strafe,
// turn toward the target, fire once the aim error is small). A search every SearchInterval seconds — a
// sphere overlap, a field-of-view cone and a sight line — picks the state.
#include <array>
#include <random>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector.h"
#include "game/modes/BOTDifficulty.h"

namespace Korvane::Engine {
class Collider;
class SceneObject;
class Transform;
}
namespace Korvane::Tessary {
class BaseNetworkPlayer;
namespace Control {
class FirstPersonController;
}
}  // namespace Korvane::Tessary

namespace Korvane {

class BOT : public Engine::Component {
public:
    enum class State : int { Unintialized = 0, Wondering = 1, Attack = 2 };
    static constexpr int colliderCahceSize = 50;

    Engine::Ref<Tessary::BaseNetworkPlayer> basePlayer;
    Engine::Ref<Tessary::Control::FirstPersonController> firstPersonController;
    std::vector<BOTDifficultySetting> BOTDifficultySettings;
    BOTDifficulty currentDifficulty = BOTDifficulty::Noob;
    State currentState = State::Unintialized;
    float wonderSpeed = 0.6f;       // forward move input while wandering
    float rotateSpeed = 2;          // turn multiplier; its sign is the direction
    float rotateAngle = 90;         // turn rate = rotateAngle × rotateSpeed degrees per second
    float WalkRotateAngle = 90;
    float AttackRotateAngle = 170;
    float fwrdDetectionRate = 0.2f;  // seconds
    float lastfwrdDetecTime = Engine::Mathf::MostNegative;
    Engine::Vector2 rotateDur{0.5f, 1};  // seconds, (min, max)
    float rotateEndTime = Engine::Mathf::MostNegative;
    float FwdDetectionDistance = 2;  // units
    int fwrdDetectionMask = ~0;
    float overlapRadius = 50;  // units
    int overLapCount = 0;
    std::array<Engine::Collider*, colliderCahceSize> collidersInRange{};
    int overlapLayerMask = ~0;
    float HalfFOV = 60;  // degrees
    int rayCastingLayerMask = ~0;
    float SearchInterval = 0.1f;  // seconds
    float lastSearchTime = Engine::Mathf::MostNegative;
    Engine::Ref<Engine::SceneObject> DetectedPlayer;
    Engine::Ref<Tessary::BaseNetworkPlayer> detectBasePlayer;
    Engine::Transform* searchCenter = nullptr;  // the controller's camera once enabled
    float attackStrafeSpeedSmoothTime = 0.2f;   // seconds
    float attackStrafeTargetSpeed = 0;
    float attackStrafeRefVelocity = 0;
    Engine::Vector2 AttackStrafeSpeedRange{0.4f, 1};
    Engine::Vector2 AttackStrafeDurationRange{0.2f, 3};  // seconds
    float MinimalFireAimAngle = 10;  // degrees
    float CurretAimAngle = 0;        // degrees
    float nextStrageTime = 0;
    bool AimWhileFire = false;
    float aimSpeed = 2;

    // Copies row `diff` of the table; an index outside it changes nothing.
    void SetDifficulty(int diff);
    void SwitchState(State newState) { currentState = newState; }
    void OnDamaged(float damage, Engine::Vector3 direction);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Exposed for tests: one search now.
    void PerformSearch();

private:
    void Wondering();
    void Strafing();
    void AimToTarget(Engine::Vector3 aimPoint);
    void StartTurn(float angle);
    Engine::Routine Equip();
    std::mt19937& Random();
    std::vector<Engine::Collider*> ownColliders_;
    Engine::DelegateKey damagedKey_;
    bool subscribed_ = false;
};

}  // namespace Korvane
