/*
 * Steers a player object from the host: enabling the component takes over the player, names it,
 * and starts it wandering, after which Update runs the bot frame by frame. PerformSearch leaves
 * its find in DetectedPlayer and detectBasePlayer, and the attack code works from that find until
 * the next search replaces it. Movement, trigger and aim go out through the controller's input
 * record, and rotation through its SetRotation. Random draws, names included, come from one
 * generator held per peer and shared by its bots.
 */
#include "game/modes/BOT.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/control/FirstPersonController.h"
#include "game/modes/BOTNames.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/player/EquipmentsInfo.h"
#include "game/weapons/RaycastUtilities.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using namespace Engine;
using Tessary::BaseNetworkPlayer;

namespace {
struct BotRandom {
    std::mt19937 engine{Engine::NewRandomSeed()};
};

// Half-open: the result lies in [range.x, range.y), and range.x must not exceed range.y.
float Uniform(std::mt19937& random, Vector2 range) {
    return std::uniform_real_distribution<float>(range.x, range.y)(random);
}
// An integer in [-1000, 1000).
int SignDraw(std::mt19937& random) { return std::uniform_int_distribution<int>(-1000, 999)(random); }
}  // namespace

std::mt19937& BOT::Random() { return sceneObject().peer().Statics<BotRandom>().engine; }

// The integer distribution includes both ends, hence size() - 1: 28 names give an index from 0 to
// 27.
std::string BOTNames::GetBOTName(std::mt19937& random) {
    const auto index = std::uniform_int_distribution<std::size_t>(0, BotNames.size() - 1)(random);
    return "(BOT)" + std::string(BotNames[index]);
}

std::string BOTNames::GetBOTName() { return GetBOTName(Peer::Current().Statics<BotRandom>().engine); }

// Safe to call on a running bot: Update and PerformSearch read these fields afresh, so a new row
// counts from the next frame. An empty table refuses every index and leaves the defaults in place.
void BOT::SetDifficulty(int diff) {
    if (diff < 0 || diff >= static_cast<int>(BOTDifficultySettings.size())) return;
    const BOTDifficultySetting& row = BOTDifficultySettings[static_cast<std::size_t>(diff)];
    overlapRadius = row.OverlapseRadius;
    SearchInterval = row.SearchInterval;
    HalfFOV = row.HalfFOV;
    aimSpeed = row.AimSpeed;
    AimWhileFire = row.AimWhileFire;
    currentDifficulty = static_cast<BOTDifficulty>(diff);
}

void BOT::OnEnable() {
    if (Netcode::NetworkSystem::Of(sceneObject().peer()).mode() != Netcode::NetworkMode::Host) {
        Log::Error("BOT.OnEnable(): only the server can activate bot control", this);
        SetEnabled(false);
        return;
    }
    basePlayer = sceneObject().GetComponent<BaseNetworkPlayer>();
    firstPersonController = sceneObject().GetComponent<Tessary::Control::FirstPersonController>();
    if (!basePlayer || !firstPersonController) {
        Log::Error("BOT.OnEnable(): the object has no player or controller", this);
        SetEnabled(false);
        return;
    }
    basePlayer->ServerTakeControl();
    searchCenter = firstPersonController->cameraTransform ? firstPersonController->cameraTransform : &transform();
    // The flag keeps a repeated enabling from adding the damage handler twice, which would start
    // two turns for one hit.
    if (!subscribed_) {
        damagedKey_ = basePlayer->OnDamagedEventHandlers.Add([this](float damage, Vector3 direction) { OnDamaged(damage, direction); });
        subscribed_ = true;
    }
    // Rebuilt at each enabling, because PerformSearch hands this list to the sight-line ray as the
    // colliders to ignore; a stale or missing entry would let the bot's own body block its view.
    ownColliders_.clear();
    if (auto* capsule = sceneObject().GetComponent<CapsuleCollider>()) ownColliders_.push_back(capsule);
    if (basePlayer->character)
        for (Collider* c : basePlayer->character->Colliders()) ownColliders_.push_back(c);
    basePlayer->PlayerName = BOTNames::GetBOTName(Random());
    StartRoutine(Equip());
    SwitchState(State::Wondering);
}

// Clearing the flag lets the next OnEnable subscribe again. It also makes this harmless after an
// OnEnable that gave up before subscribing.
void BOT::OnDisable() {
    if (subscribed_ && basePlayer) basePlayer->OnDamagedEventHandlers.Remove(damagedKey_);
    subscribed_ = false;
}

Routine BOT::Equip() {
    co_await Wait::Frames(2);
    if (auto* equipment = sceneObject().GetComponent<Tessary::EquipmentManager>())
        equipment->ServerSetEquipment(Tessary::EquipmentsInfo::DefaultEquipments());
}

// A search frame picks the state and acts on it at once; the frames between go on with the state
// last picked. lastSearchTime starts at the most negative value, so the first frame searches. With
// an interval of 0.2 s at 60 frames per second, roughly one frame in twelve pays for the overlap
// and the rays.
void BOT::Update() {
    if (!firstPersonController || !searchCenter) return;
    const float now = Time::time();
    if (now > lastSearchTime + SearchInterval) {
        lastSearchTime = now;
        PerformSearch();
        if (!DetectedPlayer) {
            SwitchState(State::Wondering);
            Wondering();
            return;
        }
        SwitchState(State::Attack);
    } else if (currentState == State::Wondering) {
        Wondering();
        return;
    } else if (currentState != State::Attack) {
        return;
    }

    if (DetectedPlayer) {
        // The target's eye: its camera sits under the rig and the shaker, so its offset is taken from the root.
        Vector3 aimPoint = DetectedPlayer->transform().position();
        if (detectBasePlayer && detectBasePlayer->PlayerCamera) aimPoint = detectBasePlayer->PlayerCamera->transform().position();
        const Vector3 cameraForward = searchCenter->forward();
        const Vector3 toAim = aimPoint - searchCenter->position();
        // An angle needs two directions. When either vector is practically zero the error counts
        // as 0, which is on target.
        const float aimError =
            cameraForward.magnitude() * toAim.magnitude() < 1e-15f ? 0.f : Vector3::Angle(cameraForward, toAim);
        CurretAimAngle = aimError;
        // Measured before this frame's turn. With the default limit of 10 degrees, an error of 8
        // pulls the trigger and one of 12 releases it.
        const bool fire = aimError < MinimalFireAimAngle;
        auto& inputs = firstPersonController->Inputs;
        inputs.SetIsTriggerPulled(fire);
        inputs.SetIsAimPressed(fire ? AimWhileFire : false);
        AimToTarget(aimPoint);
    }
    Strafing();
}

// Takes the first collider in overlap order that passes the tests, not the nearest one. The
// overlap fills a fixed array of colliderCahceSize entries, so colliders beyond that number are
// not considered.
void BOT::PerformSearch() {
    const Vector3 centre = searchCenter->position();
    overLapCount = Physics::OverlapSphereNonAlloc(centre, overlapRadius, collidersInRange, overlapLayerMask,
                                                  QueryTriggerInteraction::Ignore);
    DetectedPlayer = nullptr;
    Vector3 forward = searchCenter->forward();
    // Only the view direction is levelled; the offset to the candidate keeps its height. Something
    // 10 units ahead and 10 below therefore stands at 45 degrees, inside the default half angle of
    // 60, even if the camera looks at the sky.
    forward.y = 0;
    for (int i = 0; i < overLapCount; ++i) {
        Collider* candidate = collidersInRange[static_cast<std::size_t>(i)];
        if (!candidate || &candidate->sceneObject() == &sceneObject()) continue;
        const Vector3 position = candidate->transform().position();
        if (Vector3::Angle(position - centre, forward) > HalfFOV) continue;
        RaycastHit hit;
        // Aims at the body's centre rather than the root. The ray must hit the candidate's own
        // transform, so a wall or another object in between rules the candidate out.
        const Vector3 toCentre = position + BaseNetworkPlayer::PlayerCenterOffset - centre;
        // The sight line starts inside the bot's own capsule and head: those do not block it.
        if (Utilities::RaycastUtilities::RayCast(centre, toCentre, hit, overlapRadius, rayCastingLayerMask, ownColliders_) &&
            hit.transform == &candidate->transform()) {
            DetectedPlayer = &candidate->sceneObject();
            break;
        }
    }
    detectBasePlayer = DetectedPlayer ? DetectedPlayer->GetComponent<BaseNetworkPlayer>() : nullptr;
}

// Half of the draws are negative, so the direction flips with even odds while the size of
// rotateSpeed stays. By default a walking turn runs at 90 × 2 = 180 degrees per second for 0.5 to
// 1 s, that is 90 to 180 degrees in total.
void BOT::StartTurn(float angle) {
    rotateEndTime = Time::time() + Uniform(Random(), rotateDur);
    if (SignDraw(Random()) < 0) rotateSpeed = -rotateSpeed;
    rotateAngle = angle;
}

// Releases trigger and aim first, since an attack may have left them pressed. Forward input
// continues during a turn, so the bot walks an arc; the obstacle ray waits until the turn is over
// and then runs at most once per fwrdDetectionRate.
void BOT::Wondering() {
    auto& inputs = firstPersonController->Inputs;
    inputs.SetIsTriggerPulled(false);
    inputs.SetIsAimPressed(false);
    const float now = Time::time();
    if (now < rotateEndTime) {
        const Quaternion body =
            transform().rotation() * Quaternion::AngleAxis(rotateAngle * rotateSpeed * Time::deltaTime(), Vector3::up());
        // The identity camera rotation levels the view again after an attack has pitched it.
        firstPersonController->SetRotation(body, Quaternion::identity());
    } else if (now > lastfwrdDetecTime + fwrdDetectionRate) {
        if (Physics::Raycast(transform().position(), transform().forward(), FwdDetectionDistance, fwrdDetectionMask))
            StartTurn(WalkRotateAngle);
        lastfwrdDetecTime = now;
    }
    inputs.SetMoveDirection({0, 0, wonderSpeed});
}

void BOT::OnDamaged(float, Vector3) {
    Log::Info("OnDamaged", this);
    // An attacking bot already faces a target, so only a wandering one spins. A hit during a turn
    // replaces that turn's angle and end time.
    if (currentState == State::Wondering) StartTurn(AttackRotateAngle);
}

// Draws a new sideways speed and the time to keep it, then eases toward it. The previous frame's
// input is the starting value and attackStrafeRefVelocity carries the rate of change between
// frames, so resetting either would make the motion jerk. Forward input becomes 0 here.
void BOT::Strafing() {
    const float now = Time::time();
    if (now > nextStrageTime) {
        nextStrageTime = now + Uniform(Random(), AttackStrafeDurationRange);
        const int draw = SignDraw(Random());
        attackStrafeTargetSpeed = Uniform(Random(), AttackStrafeSpeedRange);
        if (draw > 0) attackStrafeTargetSpeed = -attackStrafeTargetSpeed;
    }
    auto& inputs = firstPersonController->Inputs;
    const float x = Mathf::SmoothDamp(inputs.moveDirection().x, attackStrafeTargetSpeed, attackStrafeRefVelocity,
                                      attackStrafeSpeedSmoothTime, Time::deltaTime());
    inputs.SetMoveDirection({x, 0, 0});
}

// Needs a DetectedPlayer; Update checks that. Each call closes a fraction of what remains: at
// aimSpeed 2 and 60 frames per second t is 1/30, so an error of 30 degrees shrinks by about 1,
// then by less.
void BOT::AimToTarget(Vector3 aimPoint) {
    const float t = aimSpeed * Time::deltaTime();
    Vector3 flat = DetectedPlayer->transform().position() - transform().position();
    flat.y = 0;
    // A zero vector gives no direction to look in, so the current rotation stands in when the
    // target is straight above or below.
    const Quaternion bodyTarget = flat.sqrMagnitude() > 1e-12f ? Quaternion::LookRotation(flat) : transform().rotation();
    const float yaw = Quaternion::Slerp(transform().rotation(), bodyTarget, t).EulerAngles().y;
    const Vector3 toAim = aimPoint - searchCenter->position();
    const Quaternion cameraTarget = toAim.sqrMagnitude() > 1e-12f ? Quaternion::LookRotation(toAim) : searchCenter->rotation();
    const float pitch = Quaternion::Slerp(searchCenter->rotation(), cameraTarget, t).EulerAngles().x;
    // Yaw goes to the body and pitch to the camera, so the body stays upright while the view
    // tilts.
    firstPersonController->SetRotation(Vector3{0, yaw, 0}, Vector3{pitch, 0, 0});
}

}  // namespace Korvane
