/*
 * Drives weapon effects and range targets through a simulated peer and checks the state they leave
 * behind. Tests build scene objects under the fixture's peer, run frames where components need
 * time, then trigger a shot, flash or damage message and read the result. Time moves only when a
 * test runs the peer, so durations are checked against exact steps rather than a real clock. The
 * particle pool is reached through static calls, so its slot index carries over from one call to
 * the next within a test.
 */
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "game/player/damage/MessagesConstans.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/weapons/ShootingRange.h"
#include "game/weapons/ShotEffects.h"
#include "game/weapons/WeaponModels.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using Engine::Peer;
using Engine::PeerOptions;
using Engine::PeerScope;
using Engine::Ref;
using Engine::SceneObject;
using Engine::Vector3;

namespace {
// Member order matters: the scope takes the peer by reference, so it is constructed after it and
// destroyed before it.
struct EffectsFixture : testing::Test {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"effects"}};
    PeerScope scope{peer};
    // One step of about 0.0167 s; tests that depend on exact durations call the peer directly with
    // their own step.
    void Frame() { peer.RunFrame(1.f / 60.f); }
};
}  // namespace

TEST_F(EffectsFixture, TheSharedSlotIndexWrapsAtTheCacheSizeAcrossKinds) {
    auto* pool = SceneObject::Create("ParticlePool")->AddComponent<ParticlePool>();
    Frame();
    ASSERT_EQ(ParticlePool::Singleton(), pool);
    // Alternates metal and blood so that one index has to count both kinds. Fifteen plays use
    // slots 0 to 14 and bring the index back to 0; separate counters per kind would not end there.
    for (int i = 0; i < 15; ++i) ParticlePool::Play(i % 2 ? ParticleType::blood : ParticleType::metal, {}, {});
    EXPECT_EQ(ParticlePool::lastIndex(), 0);
    ParticlePool::Play(static_cast<ParticleType>(9), {}, {});  // nothing plays, the index still moves
    EXPECT_EQ(ParticlePool::lastIndex(), 1);
    // The index stands at 1 after the unknown type, so 14 more plays take it through slots 1 to 14
    // and wrap it to 0 for the blood impact below.
    for (int i = 0; i < 14; ++i) ParticlePool::Play(ParticleType::groundDirt, {}, {});
    const Vector3 where{3, 0, 7};
    ParticlePool::Play(ParticleType::blood, where, {0, 0, 90});  // the 16th blood-or-other impact: slot 0
    Engine::ParticleSystem* slot0 = ParticlePool::CachedEffect(ParticleType::blood, 0);
    ASSERT_TRUE(slot0);
    EXPECT_TRUE(slot0->isPlaying());
    EXPECT_NEAR(Vector3::Distance(slot0->transform().position(), where), 0.f, 1e-4f);
    // The impact rotation turns the emitter's cone onto the surface normal (+X here, rolled from +Y).
    EXPECT_NEAR(Vector3::Distance(slot0->transform().forward(), {-1, 0, 0}), 0.f, 1e-3f);

    // Held by Ref, not a raw pointer, so the test can see the object disappear: a second pool
    // loses its whole scene object within a frame, and the first stays the singleton.
    Ref<SceneObject> second = SceneObject::Create("ParticlePool2");
    second->AddComponent<ParticlePool>();
    Frame();
    EXPECT_FALSE(second);
    EXPECT_EQ(ParticlePool::Singleton(), pool);
}

TEST_F(EffectsFixture, SurfaceTagsChooseTheKind) {
    SceneObject* o = SceneObject::Create("Surface");
    const std::pair<const char*, ParticleType> table[] = {{"Untagged", ParticleType::groundBase},
                                                         {"blood", ParticleType::blood},
                                                         {"dirt", ParticleType::groundDirt},
                                                         {"metal", ParticleType::metal},
                                                         {"Player", ParticleType::groundBase},
                                                         {"DamageAble", ParticleType::groundBase}};
    // One object is retagged each time, so the kind must follow the current tag. Tags without an
    // effect of their own fall back to groundBase.
    for (const auto& [tag, type] : table) {
        o->SetTag(tag);
        EXPECT_EQ(ParticlePool::GetParticleType(*o), type) << tag;
    }
}

TEST_F(EffectsFixture, AnAimedFlashIsSmallerAndLastsItsDurationPlusTheRestOfTheFrame) {
    SceneObject* muzzle = SceneObject::Create("Muzzle");
    BaseFirstPersonMuzzleFlash* flash = ShotEffectParts::AddFirstPersonFlash(*muzzle);
    Frame();
    flash->PlayOnce(true);
    EXPECT_TRUE(flash->muzzleMesh->enabled());
    EXPECT_EQ(flash->muzzleMesh->transform().localScale(), Vector3(0.6f, 0.6f, 0.6f));
    // The roll varies, so only its inclusive range of 1 to 359 is checked; 0 is excluded.
    EXPECT_GE(flash->FlareRotate, 1);
    EXPECT_LE(flash->FlareRotate, 359);
    // 0.01 s is still short of the 0.023 s duration; the next step brings the total to 0.03 s.
    peer.RunFrame(0.01f);
    EXPECT_TRUE(flash->muzzleMesh->enabled());
    peer.RunFrame(0.02f);  // past 0.023 s: hidden at the end of this frame
    EXPECT_FALSE(flash->muzzleMesh->enabled());
    flash->PlayOnce(false);
    EXPECT_EQ(flash->muzzleMesh->transform().localScale(), Vector3(1, 1, 1));
    // The unaimed flash above is still showing, and no frame runs before the check, so disabling
    // has to hide the mesh at once.
    flash->SetEnabled(false);
    EXPECT_FALSE(flash->muzzleMesh->enabled());
    flash->PlayOnce(false);  // disabled: nothing
    EXPECT_FALSE(flash->muzzleMesh->enabled());
}

TEST_F(EffectsFixture, AThirdPersonShotSendsItsTracerTowardThePointAndFlashes) {
    SceneObject* gun = SceneObject::Create("Gun_TP");
    auto* tp = gun->AddComponent<BaseGun_TP>();
    SceneObject* tracerObject = SceneObject::Create("Tracer", &gun->transform());
    auto* tracer = tracerObject->AddComponent<BaseGunBulletTracer_TP>();
    tracer->bulletTracer = ShotEffectParts::AddTracerEmitter(*tracerObject);
    tp->bulletTracer = tracer;
    tp->muzzleFlash.push_back(ShotEffectParts::AddMuzzleSparks(*SceneObject::Create("Sparks", &gun->transform())));
    Frame();
    // The gun was created without moving it, so a point on +X should turn the tracer to face (1,
    // 0, 0). Both particle counts are read without running another frame, which means the shot
    // must emit immediately.
    tp->PlayFireSingleBulletEffect({10, 0, 0});
    EXPECT_NEAR(Vector3::Distance(tracerObject->transform().forward(), {1, 0, 0}), 0.f, 1e-4f);
    EXPECT_EQ(tracer->bulletTracer->particleCount(), 1);
    EXPECT_EQ(tp->muzzleFlash[0]->particleCount(), 1);
}

TEST_F(EffectsFixture, EveryCatalogueGunHasItsOwnModelWithTheMuzzleAtTheFront) {
    const char* ids[] = {"item.akm", "item.m4a1", "item.ump", "item.benm4", "item.svd",
                         "item.k98", "item.eagle", "item.p90", "item.vector", "item.dt10"};
    std::vector<int> triangleCounts;
    for (const char* id : ids) {
        WeaponModel model = BuildWeaponModel(id);
        ASSERT_TRUE(model.root && model.muzzle) << id;
        auto* renderer = model.root->GetComponentInChildren<Engine::MeshRenderer>();
        ASSERT_TRUE(renderer && renderer->mesh) << id;
        const Engine::Bounds b = renderer->mesh->bounds();
        // The muzzle sits at the front face of the model.
        EXPECT_NEAR(model.muzzle->localPosition().z, b.max().z, 1e-3f) << id;
        triangleCounts.push_back(renderer->mesh->triangleCount());
    }
    // Strictly greater, so this fails if all ten models have the same triangle count, as they
    // would if every id fell back to one shared mesh.
    EXPECT_GT(*std::max_element(triangleCounts.begin(), triangleCounts.end()),
              *std::min_element(triangleCounts.begin(), triangleCounts.end()));
}

TEST_F(EffectsFixture, ShootingRangeTargetsTakeOnDamageFallAtZeroAndStandUpAgain) {
    // Registration comes first because the scene is then loaded by name.
    Tessary::ShootingRange::Register();
    peer.Scenes().LoadScene(Tessary::ShootingRange::SceneName);
    Frame();  // built at the end of this frame
    Frame();  // started
    auto targets = peer.scene().FindObjectsOfType<Tessary::ShootingTarget>();
    ASSERT_EQ(targets.size(), 5u);
    EXPECT_TRUE(Tessary::ReqHandlersCenter::Find<Tessary::IAttackEventHandler>());
    EXPECT_TRUE(ParticlePool::Singleton());
    Tessary::ShootingTarget* t = targets[0];
    SceneObject& board = t->sceneObject();
    // Three hits of 30 take the target from 100 to 10, still standing; the fourth exceeds what is
    // left and drops it.
    for (int i = 0; i < 3; ++i) board.SendMessage(Tessary::MessagesConstans::OnDamage, 30.f);
    EXPECT_FALSE(t->IsDown());
    EXPECT_FLOAT_EQ(t->Health, 10.f);
    board.SendMessage(Tessary::MessagesConstans::OnDamage, 30.f);
    EXPECT_TRUE(t->IsDown());
    EXPECT_EQ(t->Kills, 1);
    board.SendMessage(Tessary::MessagesConstans::OnDamage, 30.f);  // already down: nothing
    EXPECT_EQ(t->Kills, 1);
    // Long enough for the fallen target to stand up again, with its health back at 100 rather than
    // at what the last hit left.
    peer.RunFor(3.1f);
    EXPECT_FALSE(t->IsDown());
    EXPECT_FLOAT_EQ(t->Health, 100.f);
}
