// A gun in a networked match: a client's held gun fires through its camera, hits a scenery target and a
// player's head, misses into the sky, and every peer replays what the relay carries.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/MatchHud.h"
#include "game/player/BodyPart.h"
#include "game/player/EquipmentManager.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/MessagesConstans.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/weapons/CameraShaker.h"
#include "game/weapons/Gun.h"
#include "game/weapons/GunTemplates.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"
#include "tests/support/Floor.h"
#include "tests/support/MatchPeers.h"
#include "tests/support/RecordingAttackHandler.h"

namespace Korvane::Tessary {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Testing::In;
using TestSupport::RecordedHit;
using TestSupport::RecordingAttackHandler;

// A scenery target: a damageable body part with no networked root.
class Target final : public Engine::Component {
public:
    // One entry per message, so a test can tell one hit from two as well as check the amount.
    std::vector<float> damages;
    void Awake() override {
        OnMessage<float>(std::string(MessagesConstans::OnDamage), [this](float d) { damages.push_back(d); });
    }
};

// Runs for each peer, since templates and scenes belong to the peer that is current. The templates
// and the scene builder are registered before LoadScene, which finds the scene by its name.
void RegisterContent() {
    RegisterGunTemplates();
    Engine::Templates::Register("NetPlayer", &PlayerTemplate::Build);
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Menu", [] {
        auto* mode = SceneObject::Create("Mode");
        mode->AddComponent<ReqHandlersCenter>();
        mode->AddComponent<RecordingAttackHandler>();
        SceneObject::Create("ParticlePool")->AddComponent<ParticlePool>();
        TestSupport::CreateFloor(80);
        BuildMatchHud();
        auto* target = SceneObject::Create("Target");
        target->SetTag(std::string(TagsConstants::DamageAble));
        // Well to the side of the line from the shooter at the origin to the victim at z 6, so a
        // shot at one of them cannot strike the other. The centre height of 1.6 is also the point
        // the scenery test aims at.
        target->transform().SetPosition({-20, 1.6f, 10});
        target->AddComponent<Engine::BoxCollider>()->SetSize({1, 1, 1});
        // A body part makes the box a hit target, but with no network identity above it there is
        // no character to name to the server. The hit is therefore settled on the shooter's own
        // peer.
        target->AddComponent<BodyPart>(BodyPartType::MiddleSpine);
        target->AddComponent<Target>();
    });
    scenes.LoadScene("Menu");
}

// The hit clip fades the alpha; the colour is the rest.
bool SameHue(Engine::Color x, Engine::Color y) { return x.r == y.r && x.g == y.g && x.b == y.b; }

// Two peers share one match: A's player shoots, and the host's own player is the victim. The host
// also runs the server, so a test reads the server's handler and the replayed effects from the
// same peer. Each peer has its own copy of both players, and anything read from a copy goes
// through In for that peer.
class GunRoad : public ::testing::Test {
protected:
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    Peer* a = nullptr;

    // The order matters: the match must have started before the local players exist and have ids,
    // and both copies must be placed before the wait that lets the gun become ready.
    void SetUp() override {
        const auto peers = TestSupport::AddMatchPeers(net, {"host", "a"}, RegisterContent, "NetPlayer");
        host = peers[0];
        a = peers[1];
        ASSERT_TRUE(TestSupport::StartMatch(net, peers));
        // The net id is the same on each peer while the object pointers differ, so ids are what
        // the helpers take.
        shooterId = NetworkSystem::Of(*a).client().localPlayer()->netId();
        victimId = NetworkSystem::Of(*host).client().localPlayer()->netId();
        // Every peer's equipment manager builds A's default loadout on its copy of A and holds the AKM;
        // the victim stands 6 units in front of A with a collider on its head.
        for (Peer* p : {host, a})
            In(*p, [&] {
                // Both peers are posed by hand, so the ray A casts and the copies the host holds
                // agree on where everyone stands.
                SceneObject& shooter = Player(p, shooterId);
                shooter.transform().SetPosition({0, 0, 0});
                SceneObject& victim = Player(p, victimId);
                victim.transform().SetPosition({0, 0, 6});
                // Held still, as the networked player keeps bodies it does not control.
                for (SceneObject* body : {&shooter, &victim})
                    if (auto* rb = body->GetComponent<Engine::Rigidbody>()) rb->SetKinematic(true);
                Engine::Physics::SyncTransforms();  // the body is where it stands before its parts join it
                for (BodyPart* part : victim.GetComponentsInChildren<BodyPart>(true))
                    if (part->bodyPartType == BodyPartType::Head) {
                        // The body part search includes inactive children, so the head gets its
                        // box whichever parts are switched on.
                        auto* box = part->sceneObject().AddComponent<Engine::BoxCollider>();
                        box->SetSize({0.8f, 0.8f, 0.8f});
                        box->SetTrigger(true);  // like every hit collider of a living body
                    }
                // The boxes were added after the first sync, so they need one of their own before
                // a ray is cast at them.
                Engine::Physics::SyncTransforms();
            });
        net.StepSeconds(1.2);  // past the hold time
    }

    // Looks the player up among the objects spawned on the viewer's client, so the same id gives a
    // different object for each peer. The id must already be spawned there, because the result is
    // used without a null check.
    SceneObject& Player(Peer* viewer, uint32_t id) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(id)->sceneObject();
    }
    // Inactive children are searched too: on the host the gun's object is switched off and only
    // its third-person part is shown.
    Gun* GunOf(Peer* viewer) { return Player(viewer, shooterId).GetComponentInChildren<Gun>(true); }
    Control::FirstPersonController* Controller() {
        return Player(a, shooterId).GetComponent<Control::FirstPersonController>();
    }
    // The rotation is built from the direction between the camera rig and the point, not from the
    // point itself, so the height of the camera is accounted for. The shot follows this rig.
    void AimAt(Vector3 point) {
        In(*a, [&] {
            Engine::Transform* rig = Controller()->cameraTransform;
            rig->SetRotation(Engine::Quaternion::LookRotation(point - rig->position()));
        });
    }
    // The trigger is down for a single step, so the magazine drops by one round, from 30 to 29.
    // The three steps after the release give the message time to reach the host and be replayed
    // there.
    void FireOnce() {
        In(*a, [&] { Controller()->Inputs.SetIsTriggerPulled(true); });
        net.Step();
        In(*a, [&] { Controller()->Inputs.SetIsTriggerPulled(false); });
        net.Step(3);
    }
    // Reads the third-person copy of the gun on the host, which is where a remote shot is
    // replayed. It counts particles present now, so call it soon after the shot.
    int TracerParticlesOnHost() {
        Gun* copy = GunOf(host);
        auto* tracer = dynamic_cast<BaseGunBulletTracer_TP*>(copy->baseGun_TP->bulletTracer);
        return tracer->bulletTracer->particleCount();
    }

    // The position is taken from A's copy of the victim, the one A's ray is tested against.
    // Without a head part the result is the origin.
    Vector3 HeadSeenByShooter() {
        return In(*a, [&] {
            for (BodyPart* part : Player(a, victimId).GetComponentsInChildren<BodyPart>(true))
                if (part->bodyPartType == BodyPartType::Head) return part->transform().position();
            return Vector3{};
        });
    }

    uint32_t shooterId = 0, victimId = 0;
};

TEST_F(GunRoad, TheShootersGunIsTheOnlyOneThatFiresAndItsPanelShowsTheMagazine) {
    // Control belongs to the peer that owns the player. The host holds a copy of the same gun but
    // must not fire it.
    EXPECT_TRUE(In(*a, [&] { return GunOf(a)->IsController() && GunOf(a)->IsLocal(); }));
    EXPECT_FALSE(In(*host, [&] { return GunOf(host)->IsController(); }));
    // The host sees A from outside, so the first-person gun is off and the third-person one is on.
    EXPECT_FALSE(In(*host, [&] { return GunOf(host)->sceneObject().activeSelf(); }));
    EXPECT_TRUE(In(*host, [&] { return GunOf(host)->baseGun_TP->sceneObject().activeSelf(); }));
    auto* panel = In(*a, [] { return PlayerStatusUI::Singleton(); });
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ItemQuantity1->text(), "30");
    EXPECT_EQ(panel->CarryingItemIcon->sprite.name, "icons/akm");
}

TEST_F(GunRoad, AHitOnASceneryTargetDeliversOnDamageAndThePlainHitCross) {
    AimAt({-20, 1.6f, 10});
    FireOnce();
    auto* target = In(*a, [] { return Engine::Peer::Current().scene().FindObjectOfType<Target>(); });
    ASSERT_EQ(target->damages.size(), 1u);
    // The gun's full 30 arrives, with no body part factor applied to scenery.
    EXPECT_FLOAT_EQ(target->damages[0], 30.f);
    EXPECT_TRUE(SameHue(In(*a, [] { return HitcrossManager::singleton()->HitCross->color; }), Engine::Color::white()));
    EXPECT_TRUE(In(*a, [] { return HitcrossManager::singleton()->anim->isPlaying(); }));
    EXPECT_EQ(In(*a, [] { return PlayerStatusUI::Singleton()->ItemQuantity1->text(); }), "29");
    auto* shaker = In(*a, [&] { return Controller()->cameraTransform->sceneObject().GetComponentInChildren<CameraShaker>(true); });
    ASSERT_TRUE(shaker);
    EXPECT_EQ(shaker->activeShakes(), 1);
    // The target has no networked root, so nothing may reach the server's attack handler even
    // though the shot itself is relayed.
    EXPECT_TRUE(In(*host, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>()->hits.empty(); }));
    // The host replays the shot: tracer and impact.
    EXPECT_EQ(TracerParticlesOnHost(), 1);
}

TEST_F(GunRoad, AHeadShotReachesTheServersHandlerAndShowsTheHeadShotColour) {
    Engine::LogCapture log;
    // A steady aim: the head is small at this distance and the spread is tested on its own.
    In(*a, [&] { GunOf(a)->mechanism.accuracy().SetCurrentAccuracy(100); });
    AimAt(HeadSeenByShooter());
    FireOnce();
    auto hits = In(*host, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>()->hits; });
    ASSERT_EQ(hits.size(), 1u) << log.Dump();
    // Compared with the server's own identities on the host, since A's pointers for the same
    // players are different objects.
    EXPECT_EQ(hits[0].hitted, NetworkSystem::Of(*host).server().FindSpawned(victimId));
    EXPECT_EQ(hits[0].part, BodyPartType::Head);
    // The claim carries the gun's plain 30. A head-shot factor is not part of what the client
    // sends.
    EXPECT_FLOAT_EQ(hits[0].damage, 30.f);
    EXPECT_EQ(hits[0].attacker, NetworkSystem::Of(*host).server().FindSpawned(shooterId));
    auto* hitcross = In(*a, [] { return HitcrossManager::singleton(); });
    EXPECT_TRUE(SameHue(hitcross->HitCross->color, hitcross->HeadShotColor));
}

TEST_F(GunRoad, AMissSendsExactlyOneMissActionPerRay) {
    // Almost straight up, clear of the floor, the target and the victim. The small z keeps the
    // direction off the exact vertical, where a look rotation is ill-defined.
    AimAt({0, 200, 1});
    FireOnce();
    // A miss still has to be replayed. Zero would mean the host never heard of it, two that it was
    // sent twice.
    EXPECT_EQ(TracerParticlesOnHost(), 1);
    EXPECT_TRUE(In(*host, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>()->hits.empty(); }));
    EXPECT_EQ(In(*a, [] { return HitcrossManager::singleton()->anim->isPlaying(); }), false);
}

}  // namespace
}  // namespace Korvane::Tessary
