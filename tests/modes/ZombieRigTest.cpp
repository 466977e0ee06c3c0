// A zombie's body posed by its rig from the animator's "State": whatever the rig leaves alone from frame to
// frame, every input of the pose that changes (the gait, the swipe, the fall, the state itself) still moves
// the bones it drives, and a body that stops comes back exactly to its standing pose.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/content/ZombieRig.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;
using P = Tessary::BodyPartType;

constexpr float Frame = 1.f / 60;

struct Pose {
    Vector3 position;
    Quaternion rotation;
    bool operator==(const Pose&) const = default;
};

// A body of thirteen bones with bind rotations of their own, the limbs below the pelvis so that a move of
// the pelvis reaches below it.
struct Body {
    std::array<Transform*, Tessary::BodyPartTypeCount> bones{};
    Engine::Animator* animator = nullptr;

    explicit Body(Engine::Scene& scene) {
        Engine::Scene::BuildScope build(scene);
        auto* body = Engine::SceneObject::Create("Body");
        auto* rig = body->AddComponent<ZombieRig>();
        for (std::size_t i = 0; i < bones.size(); ++i) {
            Transform* parent = i == 0 ? &body->transform() : bones[0];
            auto* bone = Engine::SceneObject::Create("Bone" + std::to_string(i), parent);
            bone->transform().SetLocalPosition({0.05f * static_cast<float>(i), 0.9f, 0});
            bone->transform().SetLocalRotation(Quaternion::Euler(7.f * static_cast<float>(i), 3, -5));
            bones[i] = &bone->transform();
        }
        rig->bones = bones;
        animator = body->AddComponent<Engine::Animator>(ZombieRig::Controller());
        rig->animator = animator;
    }
    Pose Of(P part) const {
        const Transform* t = bones[static_cast<std::size_t>(part)];
        return {t->localPosition(), t->localRotation()};
    }
};

struct ZombieRigTest : testing::Test {
    TestSupport::TestPeer peer{Engine::PeerOptions{"rig"}};
    Engine::PeerScope scope{peer};

    void Run(Body& body, int state, float seconds) {
        body.animator->SetInteger("State", state);
        for (float t = 0; t < seconds; t += Frame) peer.RunFrame(Frame);
    }
};

TEST_F(ZombieRigTest, EveryChangingInputMovesItsBonesEachFrame) {
    struct Case {
        const char* what;
        int state;        // entered from standing idle
        P part;           // a bone it must move every frame
        float seconds;    // for this long
        bool backToIdle;  // and, back in idle, the bone returns to its standing pose
    };
    const Case cases[] = {
        {"walking swings the hips", 2, P::LeftHips, 1.5f, true},
        {"walking rolls the spine", 2, P::MiddleSpine, 1.5f, true},
        {"a swipe from standing sways the spine", 3, P::MiddleSpine, 0.55f, true},
        {"a fall from standing lowers the pelvis", 4, P::Pelvis, 0.75f, false},
        {"a fall from standing folds the knee", 4, P::RightKnee, 0.75f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body body(peer.scene());  // a fresh one each case: one that fell stays down
        Run(body, 1, 1);          // standing, the gait faded out
        const Pose standing = body.Of(c.part);
        Pose previous = standing;
        body.animator->SetInteger("State", c.state);
        for (float t = 0; t < c.seconds; t += Frame) {
            peer.RunFrame(Frame);
            const Pose now = body.Of(c.part);
            EXPECT_FALSE(now == previous) << "still at " << t << " s";
            previous = now;
        }
        if (!c.backToIdle) continue;
        Run(body, 1, 1);
        EXPECT_EQ(body.Of(c.part), standing);
    }
}

TEST_F(ZombieRigTest, AFallEndsLyingAndStaysDown) {
    Body body(peer.scene());
    const Quaternion bind = body.bones[0]->localRotation();
    Run(body, 1, 1);
    const float standing = body.Of(P::Pelvis).position.y;
    Run(body, 4, 2);
    const Pose lying = body.Of(P::Pelvis);
    EXPECT_NEAR(lying.position.y, standing - 0.72f, 1e-5f);  // past the bent knees, on the ground
    EXPECT_NEAR(Quaternion::Angle(lying.rotation, bind * Quaternion::Euler(-90, 0, 0)), 0, 0.01f);
    Run(body, 4, 1);
    EXPECT_EQ(body.Of(P::Pelvis), lying);
}

TEST_F(ZombieRigTest, AnotherControllerIsFollowedWhereverItKeepsTheState) {
    Body body(peer.scene());
    Run(body, 1, 1);
    const Pose standing = body.Of(P::LeftHips);
    auto controller = std::make_shared<Engine::AnimatorController>(*ZombieRig::Controller());
    controller->parameters.insert(controller->parameters.begin(), {"Mood", Engine::AnimatorParameterType::Int, 0});
    body.animator->SetController(controller);
    Run(body, 2, 0.5f);
    EXPECT_FALSE(body.Of(P::LeftHips) == standing);
    Run(body, 1, 1);
    EXPECT_EQ(body.Of(P::LeftHips), standing);
}

// The rigs of a peer ask ahead for one another's bones in the order they were enabled: whichever bodies
// come, go and come back, every walking body's hips still swing each frame.
TEST_F(ZombieRigTest, EveryWalkingBodyMovesWhicheverOthersCameAndWent) {
    std::vector<std::unique_ptr<Body>> bodies;
    auto add = [&] {
        bodies.push_back(std::make_unique<Body>(peer.scene()));
        bodies.back()->animator->SetInteger("State", 2);
    };
    for (int i = 0; i < 4; ++i) add();
    auto rigOf = [&](std::size_t i) { return bodies[i]->animator->sceneObject().GetComponent<ZombieRig>(); };
    auto destroy = [&](std::size_t i) {
        Engine::Object::Destroy(&bodies[i]->animator->sceneObject());
        bodies[i] = nullptr;
    };
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"all walking", [] {}},
        {"the second rig disabled", [&] { rigOf(1)->SetEnabled(false); }},
        {"the first body destroyed", [&] { destroy(0); }},
        {"the second rig enabled again, a body added", [&] { rigOf(1)->SetEnabled(true); add(); }},
        {"two neighbours destroyed", [&] { destroy(1); destroy(2); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        peer.RunFrame(Frame);  // carries out the destruction
        for (int frame = 0; frame < 3; ++frame) {
            std::vector<Pose> before;
            for (const auto& body : bodies) before.push_back(body ? body->Of(P::LeftHips) : Pose{});
            peer.RunFrame(Frame);
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                if (bodies[i] && rigOf(i)->isActiveAndEnabled()) {
                    EXPECT_FALSE(bodies[i]->Of(P::LeftHips) == before[i]) << "body " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace Korvane
