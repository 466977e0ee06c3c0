// A minute of single player on the virtual clock played with injected touches only: a thumb on the pad
// walks up to the targets, a look finger steers the crosshair onto the nearest standing one (closing
// the gap each frame, whatever the look sensitivity does meanwhile) and a third finger holds fire; a tap
// on the swipe area reloads an empty magazine.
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
#include "game/player/EquipmentManager.h"
#include "game/weapons/Gun.h"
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

TEST(TouchPlay, AMinuteOnTheRangeWithTouchesOnlyHitsTheTargets) {
    TestSupport::TestPeer peer{PeerOptions{"touch"}, Content::PeerSystems::Game({.headless = true})};
    PeerScope scope{peer};
    peer.Display().SetResolution(1920, 1080, true);
    GameControllerManager::ForceTouchInputForThisRun(true);
    std::string error;
    ASSERT_TRUE(SinglePlayer::Start(ShootingRange::SceneName, error)) << error;
    for (int i = 0; i < 60; ++i) peer.RunFrame(Frame);
    TouchScreenControlInput* touch = TouchScreenControlInput::Singleton();
    ASSERT_NE(touch, nullptr);
    auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
    ASSERT_NE(identity, nullptr);
    auto* equipment = identity->sceneObject().GetComponent<EquipmentManager>();
    const Vector3 start = identity->transform().position();

    std::vector<ShootingTarget*> targets = peer.scene().FindObjectsOfType<ShootingTarget>();
    ASSERT_FALSE(targets.empty());
    std::vector<float> lastHealth;
    for (ShootingTarget* t : targets) lastHealth.push_back(t->Health);
    int hits = 0, knockedDown = 0;
    TouchPlayer player(peer, *touch);
    const float until = peer.time().time + 60;
    while (peer.time().time < until) {
        std::optional<Vector3> aim;
        float best = INFINITY;
        for (ShootingTarget* t : targets) {
            const float d = (t->transform().position() - identity->transform().position()).magnitude();
            if (!t->IsDown() && d < best) {
                best = d;
                aim = t->transform().position();
            }
        }
        Gun* gun = equipment->CurrentHoldingEquipment() ? equipment->CurrentHoldingEquipment()->GetComponent<Gun>() : nullptr;
        player.Play(aim, gun);
        peer.RunFrame(Frame);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i]->Health < lastHealth[i]) ++hits;
            if (targets[i]->Health <= 0 && lastHealth[i] > 0) ++knockedDown;
            lastHealth[i] = targets[i]->Health;
        }
    }
    std::printf("touch play: %d hits, %d targets knocked down, walked %.1f m\n", hits, knockedDown,
                (identity->transform().position() - start).magnitude());
    EXPECT_GT(hits, 20);
    EXPECT_GT(knockedDown, 2);
    EXPECT_GT((identity->transform().position() - start).magnitude(), 5) << "the pad walked the player";
}

}  // namespace
}  // namespace Korvane::Tessary::Control
