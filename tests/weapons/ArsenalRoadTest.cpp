// The shotgun, the shell-by-shell reload and the airstrike in a networked match of a host and two clients
// on the in-memory network: pellets through the real hit command and the server's check, shells inserted
// by the reload animation's event, and an airstrike chosen on a dragged map, launched, dropped on every
// peer and resolved on the host behind a cover test; forged launches and off-map targets go nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Selectable.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/MatchHud.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/BodyPart.h"
#include "game/player/EquipmentManager.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/util/MapArea.h"
#include "game/weapons/Airstrike.h"
#include "game/weapons/AirstrikeMissleInstance.h"
#include "game/weapons/AirstrikeTemplates.h"
#include "game/weapons/GunTemplates.h"
#include "game/weapons/ShotEffects.h"
#include "game/weapons/ShotGun.h"
#include "netcode/NetworkIdentity.h"
#include "tests/support/MatchPeers.h"
#include "tests/support/RecordingAttackHandler.h"
#include "tests/support/TestPeer.h"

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

// Where the local gun's tracers went: one point per ray.
class RecordingTracer final : public BulletTracer {
public:
    std::vector<Vector3> points;
    void ShootToHitPoint(Vector3 p) override { points.push_back(p); }
};

SceneObject* Solid(const char* name, Vector3 at, Vector3 size) {
    auto* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    o->AddComponent<Engine::BoxCollider>()->SetSize(size);
    return o;
}

// B's shelter: four walls and a roof around (8, 0, 3).
constexpr Vector3 Shelter{8, 0, 3};

void RegisterContent() {
    RegisterGunTemplates();
    RegisterAirstrikeTemplates();
    RegisterEquipmentHolderTemplates();
    Engine::Templates::Register("NetPlayer", &PlayerTemplate::Build);
    Peer::Current().Display().SetResolution(1280, 720, false);
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Menu", [] {
        auto* mode = SceneObject::Create("Mode");
        mode->AddComponent<ReqHandlersCenter>();
        mode->AddComponent<RecordingAttackHandler>();
        SceneObject::Create("ParticlePool")->AddComponent<ParticlePool>();
        Solid("Floor", {0, -0.5f, 0}, {80, 1, 80})->AddComponent<Utilities::MapArea>();
        Solid("Wall", {0, 10, 30}, {60, 30, 1});
        Solid("ShelterN", Shelter + Vector3{0, 1.5f, 1.6f}, {3.6f, 3, 0.4f});
        Solid("ShelterS", Shelter + Vector3{0, 1.5f, -1.6f}, {3.6f, 3, 0.4f});
        Solid("ShelterE", Shelter + Vector3{1.6f, 1.5f, 0}, {0.4f, 3, 3.6f});
        Solid("ShelterW", Shelter + Vector3{-1.6f, 1.5f, 0}, {0.4f, 3, 3.6f});
        Solid("ShelterRoof", Shelter + Vector3{0, 3.2f, 0}, {3.6f, 0.4f, 3.6f});
        BuildMatchHud();
    });
    scenes.LoadScene("Menu");
}

class ArsenalRoad : public TestSupport::GameHostAndTwoClients {
protected:
    void SetUp() override {
        const auto peers = AddPeers(RegisterContent, "NetPlayer");
        ASSERT_TRUE(TestSupport::StartMatch(net, peers));
        for (Peer* p : peers) ids.push_back(NetworkSystem::Of(*p).client().localPlayer()->netId());
        // The host's player stands in the open in front of A, B's inside the shelter.
        Place({{0, 0, -12}, {0, 0, 3}, Shelter});
    }

    uint32_t Id(Peer* p) const { return ids[p == host ? 0 : p == a ? 1 : 2]; }
    SceneObject& Player(Peer* viewer, Peer* owner) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(Id(owner))->sceneObject();
    }
    Control::FirstPersonController* ControllerOfA() {
        return Player(a, a).GetComponent<Control::FirstPersonController>();
    }
    // Puts A, the host's player and B's where given (the server's teleport, so no move check objects),
    // held still on every peer.
    void Place(std::vector<Vector3> where) {
        In(*host, [&] {
            int i = 0;
            for (Peer* owner : {a, host, b})
                Player(host, owner).GetComponent<BaseNetworkPlayer>()->ServerTeleport(where[static_cast<std::size_t>(i++)],
                                                                                     Engine::Quaternion::identity());
        });
        net.Step(3);
        for (Peer* viewer : {host, a, b})
            In(*viewer, [&] {
                int i = 0;
                for (Peer* owner : {a, host, b}) {
                    SceneObject& body = Player(viewer, owner);
                    body.transform().SetPosition(where[static_cast<std::size_t>(i++)]);
                    if (auto* rb = body.GetComponent<Engine::Rigidbody>()) rb->SetKinematic(true);
                }
                Engine::Physics::SyncTransforms();
            });
    }
    void Equip(EquipmentsInfo loadout) {
        In(*host, [&] { Player(host, a).GetComponent<EquipmentManager>()->ServerSetEquipment(loadout); });
        net.StepSeconds(1.5);  // built on every peer, past the hold time
    }
    void AimAt(Vector3 point) {
        In(*a, [&] {
            Engine::Transform* rig = ControllerOfA()->cameraTransform;
            rig->SetRotation(Engine::Quaternion::LookRotation(point - rig->position()));
        });
    }
    void FireOnce() {
        In(*a, [&] { ControllerOfA()->Inputs.SetIsTriggerPulled(true); });
        net.Step();
        In(*a, [&] { ControllerOfA()->Inputs.SetIsTriggerPulled(false); });
        net.Step(3);
    }
    std::vector<RecordedHit> HostHits() {
        return In(*host, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>()->hits; });
    }
    Vector3 BonePosition(Peer* viewer, Peer* owner, BodyPartType type) {
        return In(*viewer, [&] {
            for (BodyPart* part : Player(viewer, owner).GetComponentsInChildren<BodyPart>(true))
                if (part->bodyPartType == type) return part->transform().position();
            return Vector3{};
        });
    }

    // Tracer streaks the host's copy of A's gun is showing.
    int ReplayedTracers() {
        auto* replay = In(*host, [&] { return Player(host, a).GetComponentInChildren<Gun>(true); });
        auto* tracer = dynamic_cast<BaseGunBulletTracer_TP*>(replay->baseGun_TP->bulletTracer);
        return tracer ? tracer->bulletTracer->particleCount() : 0;
    }

    std::vector<uint32_t> ids;
};

// ---- the shotgun ----

struct ShotgunCase {
    const char* item;
    int pellets;
    float damage;
};

class ShotgunRoad : public ArsenalRoad, public testing::WithParamInterface<ShotgunCase> {};

// Every pellet that meets the body is its own hit command of the gun's damage, and the server's check,
// built from the same record, accepts exactly one shot's worth: a forged pellet more is refused.
TEST_P(ShotgunRoad, EachPelletIsAHitOfTheGunsDamageAndTheServerAllowsOneShotsWorth) {
    const ShotgunCase c = GetParam();
    Equip({c.item, "item.k98", "item.aristrike"});
    auto* shotgun = In(*a, [&] { return Player(a, a).GetComponentInChildren<ShotGun>(true); });
    ASSERT_NE(shotgun, nullptr);
    EXPECT_EQ(shotgun->BulletEachShot(), c.pellets);
    Place({{0, 0, 0}, {0, 0, 2.5f}, Shelter});
    In(*a, [&] { shotgun->mechanism.accuracy().SetCurrentAccuracy(100); });  // a tight group on the chest
    AimAt(BonePosition(a, host, BodyPartType::MiddleSpine) + Vector3{0, 0.1f, 0});
    FireOnce();
    const auto hits = HostHits();
    ASSERT_EQ(hits.size(), static_cast<std::size_t>(c.pellets));
    for (const RecordedHit& h : hits) {
        EXPECT_FLOAT_EQ(h.damage, c.damage);
        EXPECT_EQ(h.attacker, In(*host, [&] { return Player(host, a).GetComponent<NetworkIdentity>(); }));
    }
    auto* validator = In(*host, [&] { return &Player(host, a).GetComponent<EquipmentRemoteActions>()->hitValidator; });
    EXPECT_EQ(validator->refusedCount(), 0u);

    // Burst allowance spent by a second shot's claims at once, one forged pellet more is refused.
    In(*a, [&] {
        auto* relay = Player(a, a).GetComponent<EquipmentRemoteActions>();
        NetworkIdentity* victim = Player(a, host).GetComponent<NetworkIdentity>();
        for (int i = 0; i <= 2 * c.pellets; ++i)
            relay->CmdHitCharacter(victim, BodyPartType::MiddleSpine, c.damage, shotgun->settings().damageType, {0, 0, -2});
    });
    net.Step(3);
    EXPECT_GE(validator->refusedCount(HitRefusal::FasterThanFireInterval), 1u);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ShotgunRoad,
                         testing::Values(ShotgunCase{"item.benm4", 10, 12}, ShotgunCase{"item.dt10", 8, 14}),
                         [](const auto& p) { return std::string(p.param.item).substr(5); });

// The pellets of one shot land inside the square the accuracy allows at the wall's distance, spread out
// over it, and each is relayed once: the host replays one tracer per pellet.
TEST_F(ArsenalRoad, ThePelletsSpreadOverTheSquareTheAccuracyAllows) {
    Equip({"item.benm4", "item.k98", "item.aristrike"});
    // High up, so that the widest pellets still meet the wall rather than the floor.
    Place({{0, 10, 0}, {-20, 0, -20}, Shelter});
    auto* shotgun = In(*a, [&] { return Player(a, a).GetComponentInChildren<ShotGun>(true); });
    auto* tracer = In(*a, [&] { return SceneObject::Create("tracer")->AddComponent<RecordingTracer>(); });
    shotgun->bulletTracer = tracer;
    const float wallDistance = 29.5f;  // from the eye to the wall's face
    for (float accuracy : {90.f, 60.f, 20.f}) {
        tracer->points.clear();
        In(*a, [&] { shotgun->mechanism.accuracy().SetCurrentAccuracy(accuracy); });
        AimAt({0, 11.6f, 30});
        FireOnce();
        ASSERT_EQ(tracer->points.size(), 10u) << accuracy;
        if (accuracy == 90.f) {
            EXPECT_GT(ReplayedTracers(), 0) << "the host replays the pellets";
        }
        // The shot's own loss comes first: 3 points below the starting accuracy.
        const float half = wallDistance * (100 - (accuracy - 3)) / 620.f;
        float widest = 0;
        for (const Vector3& p : tracer->points) {
            EXPECT_NEAR(p.z, 29.5f, 0.01f) << accuracy;
            EXPECT_LE(std::fabs(p.x), half * 1.01f) << accuracy;
            EXPECT_LE(std::fabs(p.y - 11.6f), half * 1.01f) << accuracy;
            widest = std::max({widest, std::fabs(p.x), std::fabs(p.y - 11.6f)});
        }
        EXPECT_GT(widest, half * 0.3f) << "the pellets spread, at accuracy " << accuracy;
        net.StepSeconds(0.5);  // past the fire interval
    }
}

// ---- the shell-by-shell reload ----

// The reload animation raises one insert per pass; the magazine fills from it and the reload ends itself.
TEST_F(ArsenalRoad, ShellsGoInOnTheReloadAnimationsEvents) {
    Equip({"item.k98", "item.akm", "item.aristrike"});
    Gun* rifle = In(*a, [&] { return Player(a, a).GetComponentInChildren<Gun>(true); });
    ASSERT_EQ(rifle->settings().reloadType, ReloadType::InsertOneByOne);
    AimAt({0, 1.6f, 30});
    FireOnce();
    net.StepSeconds(1.3);
    FireOnce();
    ASSERT_EQ(rifle->mechanism.AmmoInMag, 3);
    net.StepSeconds(1.3);  // past the bolt
    In(*a, [&] { ControllerOfA()->Inputs.SetIsReloadPressed(true); });
    net.Step();
    In(*a, [&] { ControllerOfA()->Inputs.SetIsReloadPressed(false); });
    EXPECT_TRUE(rifle->mechanism.isReloadingOneByOne);
    EXPECT_TRUE(In(*a, [&] { return rifle->gunAnimator->GetBool("Reload"); }));
    // The clip's insert comes 0.3 s into each 0.5 s pass, when the hand reaches the port.
    net.StepSeconds(0.25);
    EXPECT_EQ(rifle->mechanism.AmmoInMag, 3) << "nothing goes in before the hand reaches the port";
    net.StepSeconds(0.1);
    EXPECT_EQ(rifle->mechanism.AmmoInMag, 4);
    net.StepSeconds(0.5);
    EXPECT_EQ(rifle->mechanism.AmmoInMag, 5);
    EXPECT_FALSE(rifle->mechanism.isReloadingOneByOne);
    net.StepSeconds(0.5);
    EXPECT_EQ(rifle->mechanism.AmmoInMag, 5) << "a full magazine stops the loop";
    EXPECT_EQ(In(*a, [&] { return rifle->gunAnimator->GetCurrentAnimatorStateInfo().name; }), "Idle");
}

// A gun whose reload animation does not run (a bot's, which has no first-person model) still gets its
// shells, at the reload clip's pace.
TEST_F(ArsenalRoad, AShellByShellReloadEndsWithoutTheAnimation) {
    Equip({"item.k98", "item.akm", "item.aristrike"});
    Gun* rifle = In(*a, [&] { return Player(a, a).GetComponentInChildren<Gun>(true); });
    ASSERT_NE(rifle, nullptr);
    In(*a, [&] { rifle->gunAnimator->SetEnabled(false); });
    rifle->mechanism.AmmoInMag = 3;
    In(*a, [&] { ControllerOfA()->Inputs.SetIsReloadPressed(true); });
    net.Step();
    In(*a, [&] { ControllerOfA()->Inputs.SetIsReloadPressed(false); });
    ASSERT_TRUE(rifle->mechanism.isReloadingOneByOne);
    net.StepSeconds(1.2);
    EXPECT_EQ(rifle->mechanism.AmmoInMag, 5);
    EXPECT_FALSE(rifle->mechanism.isReloadingOneByOne);
}

// ---- the airstrike ----

struct AirstrikeRoad : ArsenalRoad {
    Airstrike* strike = nullptr;  // A's own
    AirstrikeInstance* view = nullptr;

    void SetUp() override {
        ArsenalRoad::SetUp();
        Equip({"item.akm", "item.m4a1", "item.aristrike"});
        In(*a, [&] { ControllerOfA()->SwitchToThirdEquipment(); });
        net.StepSeconds(0.5);
        strike = In(*a, [&] { return Player(a, a).GetComponentInChildren<Airstrike>(true); });
        ASSERT_NE(strike, nullptr);
        ASSERT_TRUE(strike->AirstrikeView);
        view = strike->AirstrikeView->GetComponent<AirstrikeInstance>();
    }
    int Missles(Peer* p) {
        return In(*p, [] { return static_cast<int>(Peer::Current().scene().FindObjectsOfType<AirstrikeMissleInstance>().size()); });
    }
    enum Phase { Began, Moved, Ended };
    void Touch(Phase phase, Engine::Vector2 at) {
        In(*a, [&] {
            auto& input = Engine::Input::state();
            if (phase == Began) input.TouchBegan(0, at);
            if (phase == Moved) input.TouchMoved(0, at);
            if (phase == Ended) input.TouchEnded(0, at);
        });
        net.Step();
    }
    Vector3 ViewPosition() { return In(*a, [&] { return view->transform().position(); }); }
    void Refill() {
        for (Peer* p : {host, a}) In(*p, [&] { Player(p, a).GetComponentInChildren<Airstrike>(true)->Refill(); });
    }
};

TEST_F(AirstrikeRoad, TheMapOpensIsDraggedAndTheLaunchIsResolvedOnTheHostBehindCover) {
    // Fire opens the map in place of the first-person view.
    In(*a, [&] { ControllerOfA()->Inputs.SetIsTriggerPulled(true); });
    net.Step();
    In(*a, [&] { ControllerOfA()->Inputs.SetIsTriggerPulled(false); });
    ASSERT_TRUE(strike->IsViewOpen());
    EXPECT_TRUE(In(*a, [&] { return ControllerOfA()->IsInputLockByEquipment(); }));
    EXPECT_FALSE(In(*a, [&] { return strike->playerCamera->enabled(); }));
    const Vector3 opened = ViewPosition();
    EXPECT_NEAR(opened.x, 0, 0.3f);
    EXPECT_NEAR(opened.z, -12, 0.3f);
    EXPECT_FLOAT_EQ(opened.y, 100);

    // A touch within the first half second is ignored; after it, a drag of 180 pixels down and 60 left
    // carries the ground under the finger: 60 / 720 units a pixel, the view moves 15 north and 5 east.
    Touch(Began, {640, 500});
    Touch(Moved, {640, 320});
    Touch(Ended, {640, 320});
    EXPECT_EQ(ViewPosition(), opened);
    net.StepSeconds(0.5);
    Touch(Began, {640, 500});
    Touch(Moved, {580, 320});
    Touch(Ended, {580, 320});
    const Vector3 target = ViewPosition();
    EXPECT_NEAR(target.z - opened.z, 15, 0.01f);
    EXPECT_NEAR(target.x - opened.x, 5, 0.01f);
    // The host's player stands at the target; the volley also falls around B's shelter.
    Place({{0, 0, -12}, {target.x, 0, target.z}, Shelter});

    // The launch reaches every peer, each of which drops the five missiles of the volley.
    In(*a, [&] { view->launchButton->Click(); });
    net.Step(3);
    for (Peer* p : {host, a, b}) EXPECT_EQ(Missles(p), 5) << p->name();
    EXPECT_EQ(strike->MissleCount(), 0);
    net.StepSeconds(0.3);
    EXPECT_FALSE(strike->IsViewOpen()) << "the view closes 0.2 s after the launch";
    EXPECT_FALSE(In(*a, [&] { return ControllerOfA()->IsInputLockByEquipment(); }));
    EXPECT_TRUE(In(*a, [&] { return strike->playerCamera->enabled(); }));

    net.StepSeconds(4);
    // Only the host deals damage, and the player in the shelter takes none.
    auto* hostVictim = In(*host, [&] { return Player(host, host).GetComponent<NetworkIdentity>(); });
    auto* sheltered = In(*host, [&] { return Player(host, b).GetComponent<NetworkIdentity>(); });
    auto* launcher = In(*host, [&] { return Player(host, a).GetComponent<NetworkIdentity>(); });
    const auto hits = HostHits();
    int onHostPlayer = 0;
    for (const RecordedHit& h : hits) {
        EXPECT_NE(h.hitted, sheltered);
        EXPECT_EQ(h.attacker, launcher);
        EXPECT_EQ(h.type, DamageType::Airstrike);
        EXPECT_EQ(h.part, BodyPartType::Pelvis);
        EXPECT_GE(h.damage, 0);
        onHostPlayer += h.hitted == hostVictim && h.damage > 0;
    }
    EXPECT_GE(onHostPlayer, 1);
    for (Peer* client : {a, b})
        EXPECT_TRUE(In(*client, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>()->hits.empty(); })) << client->name();
}

TEST_F(AirstrikeRoad, TheServerRefusesLaunchesBeyondTheItemsCountAndTargetsOffTheMap) {
    Engine::LogCapture log;
    auto launch = [&](Vector3 p) {
        In(*a, [&] { Player(a, a).GetComponent<EquipmentRemoteActions>()->CmdCustomAction5_Reliable(p, Vector3::zero()); });
        net.Step(3);
        return Missles(b);
    };
    EXPECT_EQ(launch({0, 100, 0}), 5);
    EXPECT_EQ(launch({0, 100, 0}), 5) << "a second launch in one life is refused";
    Refill();
    EXPECT_EQ(launch({500, 100, 500}), 5) << "a target off the map is refused";
    EXPECT_EQ(launch({0, 3, 0}), 5) << "a drop point far below the map camera is refused";
    EXPECT_EQ(launch({0, 100, 10}), 10) << "the life's launch was not used up by the refusals";
    EXPECT_TRUE(log.Contains("CmdCustomAction5_Reliable() refused"));
}

}  // namespace
}  // namespace Korvane::Tessary
