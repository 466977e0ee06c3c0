// A minute of single player on the virtual clock played with injected touches only: a thumb on the pad
// walks up to the targets, a look finger steers the crosshair onto the nearest one in sight (closing the
// gap each frame, whatever the look sensitivity does meanwhile) and a third finger holds fire; a tap on
// the swipe area reloads an empty magazine. Once against bots in a deathmatch, once on the range.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/content/SinglePlayer.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchScreenControlInput.h"
#include "game/modes/BOTDifficulty.h"
#include "game/modes/DeathMatch.h"
#include "game/net/KeshNetworkManager.h"
#include "game/content/NetworkScenes.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Canvas.h"
#include "game/weapons/Gun.h"
#include "game/weapons/RaycastUtilities.h"
#include "game/weapons/ShootingRange.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary::Control {
namespace {

using namespace Engine;

constexpr float Frame = 1.f / 60;
enum Finger { Pad = 0, Look = 1, Trigger = 2, Swipe = 3 };

Vector2 Centre(const Ui::Graphic* element) {
    Vector3 c[4];
    element->rectTransform().GetWorldCorners(c);
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

float Degrees(float radians) { return radians * 180.f / std::numbers::pi_v<float>; }

// Plays through the touch screen only: what it reads of the world is where its targets stand.
class TouchPlayer {
public:
    TouchPlayer(Peer& peer, TouchScreenControlInput& touch) : peer_(peer), touch_(touch) {}

    // One frame of play towards `aimPoint` (none: no target standing).
    void Play(std::optional<Vector3> aimPoint, Gun* gun) {
        InputState& input = Input::state();
        FirstPersonController& controller = *touch_.firstPersonController;
        const Transform& camera = *controller.cameraTransform;
        const float w = static_cast<float>(peer_.Display().width), h = static_cast<float>(peer_.Display().height);
        if (!aimPoint) {
            Lift(Trigger, centreOf(touch_.Fire.get()));
            return;
        }
        const Vector3 to = *aimPoint - camera.position();
        const float flat = std::sqrt(to.x * to.x + to.z * to.z);
        const float yawError = Mathf::DeltaAngle(controller.transform().localEulerAngles().y, Degrees(std::atan2(to.x, to.z)));
        const float pitchError = Mathf::DeltaAngle(camera.localEulerAngles().x, -Degrees(std::atan2(to.y, flat)));

        // Walk up to about ten metres, facing the target.
        const bool walk = flat > 11 && std::fabs(yawError) < 30;
        if (walk && !down_[Pad]) Press(Pad, padStart());
        else if (walk) input.TouchMoved(Pad, padStart() + Vector2{0, touch_.FullMovementSpeedDistance * 0.6f});
        else Lift(Pad, padStart());

        // Steer: move the look finger by the error over the current degrees per pixel.
        if (!down_[Look]) {
            Press(Look, {w * 0.5f, h * 0.5f});
        } else {
            const float s = touch_.RotateSensitive();
            Vector2 next = look_ + Vector2{yawError / s, -pitchError / s} * 0.5f;
            if (next.x < 0.02f * w || next.x > 0.98f * w || next.y < 0.02f * h || next.y > 0.98f * h) {
                Lift(Look, look_);  // out of room: put the finger down again in the middle next frame
            } else {
                input.TouchMoved(Look, next);
                look_ = next;
            }
        }

        // Fire while on target; an empty magazine is reloaded with a tap on the swipe area.
        const bool empty = gun && gun->mechanism.AmmoInMag == 0;
        const bool onTarget = std::fabs(yawError) < 1.5f && std::fabs(pitchError) < 1.5f && flat < 30;
        if (onTarget && !empty && !down_[Trigger]) Press(Trigger, centreOf(touch_.Fire.get()));
        else if ((!onTarget || empty) && down_[Trigger]) Lift(Trigger, centreOf(touch_.Fire.get()));
        if (empty && !down_[Swipe] && !gun->mechanism.IsReloading()) Press(Swipe, centreOf(touch_.EquipmentArea.get()));
        else if (down_[Swipe]) Lift(Swipe, centreOf(touch_.EquipmentArea.get()));
    }

private:
    Vector2 padStart() const {
        return {static_cast<float>(peer_.Display().width) * 0.15f, static_cast<float>(peer_.Display().height) * 0.3f};
    }
    static Vector2 centreOf(const Ui::Graphic* element) { return Centre(element); }
    void Press(Finger finger, Vector2 at) {
        Input::state().TouchBegan(finger, at);
        down_[finger] = true;
        if (finger == Look) look_ = at;
    }
    void Lift(Finger finger, Vector2 at) {
        if (!down_[finger]) return;
        Input::state().TouchEnded(finger, at);
        down_[finger] = false;
    }

    Peer& peer_;
    TouchScreenControlInput& touch_;
    bool down_[4] = {};
    Vector2 look_;
};

// A single-player peer on `map` with the touch controls, its local player and their equipment.
struct TouchSinglePlayer {
    TestSupport::TestPeer peer{PeerOptions{"touch"}, Content::PeerSystems::Game({.headless = true})};
    PeerScope scope{peer};
    TouchScreenControlInput* touch = nullptr;
    Netcode::NetworkIdentity* identity = nullptr;
    EquipmentManager* equipment = nullptr;

    // `settings` runs in the peer before the match starts (the mode's statics).
    template <class Settings>
    void Start(const std::string& map, Settings settings) {
        peer.Display().SetResolution(1920, 1080, true);
        GameControllerManager::ForceTouchInputForThisRun(true);
        settings();
        std::string error;
        ASSERT_TRUE(SinglePlayer::Start(map, error)) << error;
        for (int i = 0; i < 60; ++i) peer.RunFrame(Frame);
        touch = TouchScreenControlInput::Singleton();
        ASSERT_NE(touch, nullptr);
        identity = Netcode::NetworkSystem::Current().client().localPlayer();
        ASSERT_NE(identity, nullptr);
        equipment = identity->sceneObject().GetComponent<EquipmentManager>();
    }

    Gun* HeldGun() const {
        return equipment->CurrentHoldingEquipment() ? equipment->CurrentHoldingEquipment()->GetComponent<Gun>() : nullptr;
    }
    // Of the candidates' aim points (none: not a target now), the nearest to the player.
    template <class Candidates, class AimPoint>
    std::optional<Vector3> Nearest(const Candidates& candidates, AimPoint aimPoint) const {
        std::optional<Vector3> nearest;
        float best = INFINITY;
        for (const auto& candidate : candidates) {
            const std::optional<Vector3> point = aimPoint(candidate);
            const float d = point ? (*point - identity->transform().position()).magnitude() : INFINITY;
            if (d < best) {
                best = d;
                nearest = point;
            }
        }
        return nearest;
    }
    // Whether nothing but `target`'s own colliders stands between the player's eye and `point`.
    bool InSight(Vector3 point, const SceneObject& target) const {
        const Vector3 eye = touch->firstPersonController->cameraTransform->position();
        std::vector<Collider*> own;
        if (auto* character = identity->sceneObject().GetComponentInChildren<Character>(true)) own = character->Colliders();
        if (auto* capsule = identity->sceneObject().GetComponent<CapsuleCollider>()) own.push_back(capsule);
        RaycastHit hit;
        const Vector3 to = point - eye;
        if (!Utilities::RaycastUtilities::RayCast(eye, to.normalized(), hit, to.magnitude(), ~0, own)) return true;
        for (const Transform* t = &hit.collider->transform(); t; t = t->parent())
            if (&t->sceneObject() == &target) return true;
        return false;
    }
};

TEST(TouchPlay, AMinuteOfDeathmatchAgainstBotsWithTouchesOnlyScoresHits) {
    constexpr int Bots = 3;
    TouchSinglePlayer game;
    game.Start(Content::kDeathMatchMaps.front(), [] {
        DeathMatch::BOTCount() = Bots;
        DeathMatch::BOTDifficulty() = static_cast<int>(BOTDifficulty::Noob);
        DeathMatch::ServerTotalMatchTime() = 70;  // seconds; the end comes after the minute of play
        KeshNetworkManager::ServerEnableBOTLogic() = true;
    });
    if (HasFatalFailure()) return;
    DeathMatch* mode = game.peer.scene().FindObjectOfType<DeathMatch>();
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->bots().size(), static_cast<std::size_t>(Bots));
    const std::uint32_t me = game.identity->netId();
    const Vector3 start = game.identity->transform().position();

    std::vector<float> lastHP(Bots, BaseNetworkPlayer::FullHP);
    int hits = 0;
    TouchPlayer player(game.peer, *game.touch);
    const float until = game.peer.time().time + 60;
    while (game.peer.time().time < until) {
        const std::optional<Vector3> aim = game.Nearest(mode->bots(), [&](const Ref<SceneObject>& bot) -> std::optional<Vector3> {
            auto* body = bot ? bot->GetComponent<BaseNetworkPlayer>() : nullptr;
            if (!body || body->playerStatus.value() != PlayerStatus::Live) return std::nullopt;
            const Vector3 chest = bot->transform().position() + Vector3{0, 1.2f, 0};
            if (!game.InSight(chest, *bot)) return std::nullopt;
            return chest;
        });
        player.Play(aim, game.HeldGun());
        game.peer.RunFrame(Frame);
        for (int i = 0; i < Bots; ++i) {
            auto* body = mode->bots()[static_cast<std::size_t>(i)]->GetComponent<BaseNetworkPlayer>();
            if (body->HP.value() < lastHP[static_cast<std::size_t>(i)]) ++hits;
            lastHP[static_cast<std::size_t>(i)] = body->HP.value();
        }
    }
    const int kills = DeathMatch::ValueOr0(mode->PlayerKill, me);
    std::printf("touch deathmatch: %d hits on bots, %d kills, score %d, %d deaths, %.1f m from the start\n", hits, kills,
                DeathMatch::ValueOr0(mode->PlayerScore, me), DeathMatch::ValueOr0(mode->PlayerDeath, me),
                (game.identity->transform().position() - start).magnitude());
    EXPECT_GT(hits, 10) << "the player's shots land on the bots";
    EXPECT_GT(kills, 0);
    EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerScore, me), kills * mode->ScoreEachKill);

    EXPECT_TRUE(game.touch->canvas->enabled()) << "the touch controls show during the match";
    game.peer.RunFor(15);
    ASSERT_EQ(mode->gameState.value(), GameState::End);
    EXPECT_FALSE(game.touch->canvas->enabled()) << "and hide when it ends";
}

TEST(TouchPlay, AMinuteOnTheRangeWithTouchesOnlyKnocksTheTargetsDown) {
    TouchSinglePlayer game;
    game.Start(ShootingRange::SceneName, [] {});
    if (HasFatalFailure()) return;
    const Vector3 start = game.identity->transform().position();
    std::vector<ShootingTarget*> targets = game.peer.scene().FindObjectsOfType<ShootingTarget>();
    ASSERT_FALSE(targets.empty());
    int knockedDown = 0;
    TouchPlayer player(game.peer, *game.touch);
    const float until = game.peer.time().time + 60;
    while (game.peer.time().time < until) {
        const std::optional<Vector3> aim = game.Nearest(targets, [](const ShootingTarget* t) -> std::optional<Vector3> {
            if (t->IsDown()) return std::nullopt;
            return t->transform().position();
        });
        std::vector<bool> wasDown;
        for (ShootingTarget* t : targets) wasDown.push_back(t->IsDown());
        player.Play(aim, game.HeldGun());
        game.peer.RunFrame(Frame);
        for (std::size_t i = 0; i < targets.size(); ++i) knockedDown += !wasDown[i] && targets[i]->IsDown();
    }
    std::printf("touch range: %d targets knocked down, walked %.1f m\n", knockedDown,
                (game.identity->transform().position() - start).magnitude());
    EXPECT_GT(knockedDown, 2);
    EXPECT_GT((game.identity->transform().position() - start).magnitude(), 5) << "the pad walked the player";
}

}  // namespace
}  // namespace Korvane::Tessary::Control
