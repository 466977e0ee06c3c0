/*
 * Shows what a shot looks like: pooled impact bursts, a timed first-person flash, tracer streaks
 * and third-person muzzle particles. The pool's Start fills one set of ready effects per surface
 * kind in per-peer storage; Play then moves one of them to the hit and restarts it, so no scene
 * object is created per impact. Until a pool has started on the current peer, Play returns without
 * effect. The builders at the end make emitters with no continuous emission, which wait for an
 * Emit or Play call.
 */
#include "game/weapons/ShotEffects.h"

#include <random>

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace Korvane {

using Engine::BlendMode;
using Engine::Color;
using Engine::Material;
using Engine::Mesh;
using Engine::MeshRenderer;
using Engine::Object;
using Engine::ParticleSimulationSpace;
using Engine::ParticleSystem;
using Engine::Peer;
using Engine::Quaternion;
using Engine::Ref;
using Engine::Routine;
using Engine::SceneObject;
using Engine::Templates;
using Engine::Transform;
using Engine::Vector3;
namespace MeshBuilder = Engine::MeshBuilder;
namespace Wait = Engine::Wait;

namespace {

// Has to equal the number of ParticleType values, because the enum's value directly indexes the
// caches, template names, holder names and colours.
constexpr int KindCount = 4;

// The pool's caches and shared index: one set per peer, rebuilt by each scene's pool.
struct PoolStatics {
    Ref<ParticlePool> singleton;
    // Indexed by ParticleType, then by slot. OnDestroy leaves the entries in place, so readers
    // test each Ref before using it.
    std::array<std::vector<Ref<SceneObject>>, KindCount> caches;  // each element is an effect's root
    // Slots per kind, copied from CacheSize by Start. It is 0 before that, which Play checks
    // before using it as a divisor.
    int cahceSize_static = 0;
    int lastIndex = 0;
};
PoolStatics& Pool() { return Peer::Current().Statics<PoolStatics>(); }

// Clearing first drops particles left from the slot's previous use, so a reused effect restarts
// whole at its new place.
void PlayTree(SceneObject& object) {
    for (ParticleSystem* p : object.GetComponentsInChildren<ParticleSystem>(true)) {
        p->Clear();
        p->Play();
    }
}

}  // namespace

// ---- impact particles ----

ParticlePool* ParticlePool::Singleton() {
    // Gives null outside a peer, whereas the other static functions go through Pool(), which needs
    // a current one.
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<PoolStatics>().singleton.get() : nullptr;
}

void ParticlePool::Start() {
    PoolStatics& s = Pool();
    // A second pool destroys its own object and returns before touching the caches, so the first
    // pool's effects and index stay as they were.
    if (s.singleton && s.singleton.get() != this) {
        Object::Destroy(&sceneObject());
        return;
    }
    s.singleton = this;
    if (CacheSize < 1) CacheSize = 1;
    // Both arrays follow the order of ParticleType, since the loop casts its counter to that enum.
    const std::array<const std::string*, KindCount> templates{&GroundBaseTemplate, &BloodTemplate,
                                                             &GroundDirtTemplate, &MetalTemplate};
    const std::array<const char*, KindCount> names{"GroundBase", "Blood", "GroundDirt", "Metal"};
    for (int kind = 0; kind < KindCount; ++kind) {
        const std::string& templ = *templates[static_cast<std::size_t>(kind)];
        SceneObject* holder = SceneObject::Create(templ.empty() ? names[static_cast<std::size_t>(kind)] : templ,
                                                  &transform());
        auto& cache = s.caches[static_cast<std::size_t>(kind)];
        // Entries from an earlier scene's pool would otherwise keep the low slots, and the new
        // effects would sit beyond the range that lastIndex covers.
        cache.clear();
        for (int i = 0; i < CacheSize; ++i) {
            SceneObject* effect = templ.empty() ? nullptr : Templates::Instantiate(templ);
            // Reached for an empty template name and also when instantiating a named one gave
            // null, so each slot gets an effect.
            if (!effect) effect = ShotEffectParts::BuildImpactEffect(static_cast<ParticleType>(kind));
            effect->transform().SetParent(&holder->transform(), false);
            effect->transform().SetPositionAndRotation(InitailCachesPosition, Quaternion::identity());
            cache.push_back(effect);
        }
    }
    s.cahceSize_static = CacheSize;
    s.lastIndex = 0;
}

void ParticlePool::OnDestroy() {
    // Uses the peer that owns this object rather than the current one. Only the registered pool
    // clears the entry, so destroying a duplicate does not unregister the survivor.
    PoolStatics& s = sceneObject().peer().Statics<PoolStatics>();
    if (s.singleton.get() == this) s.singleton = nullptr;
}

// Tags are compared exactly; an unknown tag, like "Untagged", counts as base ground.
ParticleType ParticlePool::GetParticleType(const SceneObject& target) {
    const std::string& tag = target.tag();
    if (tag == bloodTag) return ParticleType::blood;
    if (tag == groundDirtTag) return ParticleType::groundDirt;
    if (tag == metalTag) return ParticleType::metal;
    return ParticleType::groundBase;
}

// Walks the slots as a ring. With CacheSize 15 the index runs from 0 to 14 and returns to 0, so
// the sixteenth call lands on slot 0 again and cuts short whatever that kind still shows there.
// Blood in slot 0 followed by metal uses metal's slot 1, leaving its slot 0 idle for that round.
void ParticlePool::Play(ParticleType particleType, Vector3 pos, Vector3 rot) {
    PoolStatics& s = Pool();
    if (s.cahceSize_static <= 0) return;
    const auto kind = static_cast<std::size_t>(particleType);
    // The type may be cast from a raw byte, as ShotGun::CustomAction2 does, so its range is tested
    // before it is used as an index.
    if (kind < KindCount && static_cast<std::size_t>(s.lastIndex) < s.caches[kind].size()) {
        if (SceneObject* element = s.caches[kind][static_cast<std::size_t>(s.lastIndex)].get()) {
            element->transform().SetPositionAndRotation(pos, Quaternion::Euler(rot));
            PlayTree(*element);
        }
    }
    // Advances even if nothing played, so an element that is gone does not hold up the slots after
    // it.
    s.lastIndex = (s.lastIndex + 1) % s.cahceSize_static;
}

ParticleSystem* ParticlePool::CachedEffect(ParticleType type, int index) {
    PoolStatics& s = Pool();
    const auto kind = static_cast<std::size_t>(type);
    if (kind >= KindCount || index < 0 || static_cast<std::size_t>(index) >= s.caches[kind].size()) return nullptr;
    SceneObject* element = s.caches[kind][static_cast<std::size_t>(index)].get();
    return element ? element->GetComponentInChildren<ParticleSystem>(true) : nullptr;
}

int ParticlePool::lastIndex() { return Pool().lastIndex; }

// ---- muzzle flash ----

void BaseFirstPersonMuzzleFlash::PlayOnce(bool IsADS) {
    if (!isActiveAndEnabled()) return;
    StartRoutine(FlashRoutine(IsADS));
}

Routine BaseFirstPersonMuzzleFlash::FlashRoutine(bool IsADS) {
    // Scale is set on each flash because the same mesh serves both hip and aimed fire.
    if (muzzleMesh) muzzleMesh->transform().SetLocalScale(IsADS ? ADSMuzzleScanle : originMuzzleScale);
    thread_local std::mt19937 random{std::random_device{}()};
    FlareRotate = std::uniform_int_distribution<int>(1, 359)(random);
    const Vector3 e = transform().eulerAngles();
    // Only the roll changes, so the flash keeps its direction but looks different from shot to
    // shot.
    transform().SetEulerAngles({e.x, e.y, static_cast<float>(FlareRotate)});
    // EnableMuzzleFlashLight is a compile-time false, so this routine leaves an assigned light
    // alone.
    const bool light = muzzleLight && QualityManager::EnableMuzzleFlashLight;
    if (light) muzzleLight->SetEnabled(true);
    if (muzzleMesh) muzzleMesh->SetEnabled(true);
    co_await Wait::Seconds(duration);
    // Keeps the flash up through the frame in which the duration runs out.
    co_await Wait::EndOfFrame();
    if (muzzleMesh) muzzleMesh->SetEnabled(false);
    if (light) muzzleLight->SetEnabled(false);
}

// Hides both parts at once, as a routine stopped midway would not reach its own switch-off.
void BaseFirstPersonMuzzleFlash::OnDisable() {
    if (muzzleMesh) muzzleMesh->SetEnabled(false);
    if (muzzleLight) muzzleLight->SetEnabled(false);
}

// ---- tracers ----

void BaseGunBulletTracer_FP::ShootToHitPoint(Vector3 hitPoint) {
    // Turning comes before Emit because the streak leaves along the emitter's forward axis.
    transform().LookAt(hitPoint);
    if (bulletTracer) bulletTracer->Emit(1);
}

// The direction is added in world space, so the default aims along the world's +Z, whichever way
// the object faces.
void BaseGunBulletTracer_FP::Test() { ShootToHitPoint(transform().position() + direction); }

void BaseGunBulletTracer_TP::ShootToHitPoint(Vector3 hitPoint) {
    transform().LookAt(hitPoint);
    if (bulletTracer) bulletTracer->Emit(1);
}

// ---- third-person gun ----

void BaseGun_TP::PlayFireSingleBulletEffect(Vector3 point) {
    PlayBulletTracerEffect(point);
    PlayMuzzleFlashOnce();
}

void BaseGun_TP::PlayMuzzleFlashOnce() {
    for (ParticleSystem* p : muzzleFlash)
        if (p) p->Emit(1);
}

void BaseGun_TP::PlayMuzzleEffect() { PlayMuzzleFlashOnce(); }

void BaseGun_TP::PlayBulletTracerEffect(Vector3 point) {
    if (bulletTracer) bulletTracer->ShootToHitPoint(point);
}

// ---- built-in parts ----

namespace ShotEffectParts {

namespace {
// Additive blending brightens what lies behind; fog is off because its colour would be added on
// top as well.
std::shared_ptr<Material> Glow(Color c) {
    auto m = Material::Create(c, false);
    m->blend = BlendMode::Additive;
    m->fog = false;
    return m;
}
}  // namespace

ParticleSystem* AddTracerEmitter(SceneObject& object) {
    auto* p = object.AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->loop = false;
    p->rateOverTime = 0;
    p->maxParticles = 32;
    p->startLifetime = {0.12f, 0.12f};
    // At 320 units/s for 0.12 s a streak covers 38.4 units, however near or far the hit point is.
    p->startSpeed = {320, 320};
    p->startSize = {0.06f, 0.06f};
    p->startColor = {1, 0.85f, 0.45f, 1};
    p->coneAngle = 0;
    p->endAlpha = 0.6f;
    // World space keeps a streak in flight from being dragged along when the gun moves.
    p->simulationSpace = ParticleSimulationSpace::World;
    p->material = Glow({1, 0.9f, 0.6f, 1});
    return p;
}

ParticleSystem* AddMuzzleSparks(SceneObject& object) {
    auto* p = object.AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->loop = false;
    p->rateOverTime = 0;
    p->maxParticles = 16;
    p->startLifetime = {0.05f, 0.07f};
    // Sparks travel between 0.05 and 0.14 units in their lifetime, so they stay close to the
    // muzzle.
    p->startSpeed = {1, 2};
    p->startSize = {0.25f, 0.35f};
    p->startColor = {1, 0.75f, 0.3f, 1};
    p->coneAngle = 10;
    p->endSizeFactor = 0.4f;
    p->material = Glow({1, 0.8f, 0.4f, 1});
    return p;
}

BaseFirstPersonMuzzleFlash* AddFirstPersonFlash(SceneObject& muzzle) {
    SceneObject* flash = SceneObject::Create("MuzzleFlash", &muzzle.transform());
    auto mesh = std::make_shared<Mesh>(MeshBuilder::Box({0.09f, 0.09f, 0.16f}));
    auto* renderer = flash->AddComponent<MeshRenderer>(mesh, Glow({1, 0.8f, 0.35f, 1}));
    renderer->SetEnabled(false);
    // The component sits on the muzzle and the mesh on its child: FlashRoutine rolls the former
    // and scales the latter.
    auto* component = muzzle.AddComponent<BaseFirstPersonMuzzleFlash>();
    component->muzzleMesh = renderer;
    return component;
}

SceneObject* BuildImpactEffect(ParticleType type) {
    static constexpr std::array<Color, KindCount> colours{Color{0.75f, 0.72f, 0.66f, 1}, Color{0.7f, 0.02f, 0.02f, 1},
                                                         Color{0.45f, 0.33f, 0.2f, 1}, Color{1, 0.85f, 0.5f, 1}};
    // The modulo keeps an unknown value inside the table; 5, for example, takes the colour at
    // index 1.
    const Color c = colours[static_cast<std::size_t>(type) % KindCount];
    SceneObject* root = SceneObject::Create("Impact");
    SceneObject* emitter = SceneObject::Create("Puff", &root->transform());
    // The impact rotation turns +Y onto the surface normal; particles leave along the emitter's +Z.
    emitter->transform().SetLocalRotation(Quaternion::Euler(-90, 0, 0));
    auto* p = emitter->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->loop = false;
    p->duration = 0.2f;
    p->rateOverTime = 0;
    // One burst at time 0 is the whole puff, and both counts stay under the limit of 24.
    p->bursts = {{0, type == ParticleType::blood ? 14 : 10}};
    p->maxParticles = 24;
    p->startLifetime = {0.25f, 0.6f};
    p->startSpeed = {1.5f, 4};
    p->startSize = {0.05f, 0.14f};
    p->startColor = c;
    p->coneAngle = 35;
    p->gravityModifier = type == ParticleType::metal ? 0.3f : 1;
    p->endSizeFactor = 1.6f;
    p->simulationSpace = ParticleSimulationSpace::World;
    p->material = Material::Create(c, false);
    if (type == ParticleType::metal) p->material = Glow(c);
    return root;
}

}  // namespace ShotEffectParts

}  // namespace Korvane
