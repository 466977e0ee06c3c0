// The server's cost of checking and resolving hit claims: 16 shooters in an arena with cover, each firing
// 10 shots a second at another player, every shot a claim through the hit command's server side (range,
// rate, damage and line-of-sight checks against the physics world, then the scene's handler). Prints the
// claims per second one core can take and what the match's load costs of a 60 Hz frame.
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/EquipmentManager.h"
#include "game/player/IEquipable.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "netcode/NetworkIdentity.h"

using namespace Korvane;
using namespace Korvane::Engine;
using namespace Korvane::Tessary;
using Netcode::NetworkIdentity;

namespace {

class HeldRifle final : public Component, public IEquipable, public IGunHitProfileSource {
public:
    void Initialize(SceneObject&) override {}
    void Hold() override {}
    void UnHold() override {}
    void Refill() override {}
    void CustomAction() override {}
    void CustomAction_Reliable() override {}
    void CustomAction2(std::uint8_t, Vector3, Vector3) override {}
    void CustomAction3(Vector3) override {}
    void CustomAction4(std::uint8_t) override {}
    void CustomAction5_Reliable(Vector3, Vector3) override {}
    GunHitProfile HitProfile() const override { return {static_cast<std::int32_t>(DamageType::AKM), 30, 0.1f, 1}; }
};

// Applies damage the way the deathmatch handler does: head multiplier, health, death and a refill.
class HealthHandler final : public Component, public IAttackEventHandler {
public:
    std::vector<float> health = std::vector<float>(64, 100.f);
    long long deaths = 0;
    void OnHitCharacter(NetworkIdentity* hitted, BodyPartType part, float damage, DamageType, Vector3,
                        NetworkIdentity*) override {
        if (!hitted) return;
        float& hp = health[static_cast<std::size_t>(hitted->gameObject().instanceId() % health.size())];
        hp -= part == BodyPartType::Head ? damage * 1.5f : damage;
        if (hp <= 0) {
            ++deaths;
            hp = 100;
        }
    }
};

}  // namespace

int main() {
    Log::SetConsoleLevel(LogLevel::Error);
    Peer peer{PeerOptions{"bench"}};
    PeerScope scope(peer);
    constexpr int Shooters = 16;
    constexpr float ShotsPerSecond = 10;
    constexpr double Seconds = 20;

    auto* mode = SceneObject::Create("Mode");
    auto* handler = mode->AddComponent<HealthHandler>();
    // An arena 60 × 60 with a ring of cover boxes.
    for (int i = 0; i < 24; ++i) {
        auto* box = SceneObject::Create("Cover");
        const float angle = static_cast<float>(i) * 15.f * Mathf::Deg2Rad;
        box->transform().SetPosition({std::cos(angle) * 14.f, 1.2f, std::sin(angle) * 14.f});
        box->AddComponent<BoxCollider>()->SetSize({2, 2.4f, 0.6f});
    }
    std::vector<SceneObject*> players;
    std::vector<EquipmentRemoteActions*> actions;
    for (int i = 0; i < Shooters; ++i) {
        auto* p = SceneObject::Create("Player");
        const float angle = static_cast<float>(i) / Shooters * 6.2831853f;
        const float radius = i % 2 ? 8.f : 22.f;  // half inside the cover ring, half outside
        p->transform().SetPosition({std::cos(angle) * radius, 0, std::sin(angle) * radius});
        p->AddComponent<NetworkIdentity>();
        auto* equipment = p->AddComponent<EquipmentManager>();
        auto* item = SceneObject::Create("Rifle", &p->transform());
        item->AddComponent<HeldRifle>();
        equipment->Equipped[0] = item;
        auto* a = p->AddComponent<EquipmentRemoteActions>();
        a->attackEventHandler = handler;
        players.push_back(p);
        actions.push_back(a);
    }
    peer.RunFrame(1.f / 60.f);
    Physics::SyncTransforms();

    double spent = 0;
    long long claims = 0, accepted = 0;
    const int frames = static_cast<int>(Seconds * 60);
    std::vector<double> nextShot(Shooters);
    for (int i = 0; i < Shooters; ++i) nextShot[static_cast<std::size_t>(i)] = 0.5 + 0.006 * i;
    for (int f = 0; f < frames; ++f) {
        peer.RunFrame(1.f / 60.f);
        const double now = Time::timeAsDouble();
        spent += Bench::SecondsOf([&] {
            for (int s = 0; s < Shooters; ++s) {
                auto& due = nextShot[static_cast<std::size_t>(s)];
                while (due <= now) {
                    due += 1.0 / ShotsPerSecond;
                    SceneObject* target = players[static_cast<std::size_t>((s + 1 + f % 7) % Shooters)];
                    const Vector3 shooterEye = players[static_cast<std::size_t>(s)]->transform().position() + Vector3{0, 1.6f, 0};
                    const Vector3 hitPoint = target->transform().position() + Vector3{0, 1.4f, 0};
                    actions[static_cast<std::size_t>(s)]->UserCode_CmdHitCharacter(
                        target->GetComponent<NetworkIdentity>(),
                        static_cast<std::uint8_t>(f % 5 == 0 ? BodyPartType::Head : BodyPartType::MiddleSpine), 30,
                        static_cast<std::int32_t>(DamageType::AKM), shooterEye - hitPoint);
                    ++claims;
                }
            }
        });
    }
    for (auto* a : actions) accepted += static_cast<long long>(a->hitValidator.acceptedCount());
    const double perClaim = spent / static_cast<double>(claims);
    const double claimsPerFrame = Shooters * ShotsPerSecond / 60.0;
    Bench::Report("weapons.hit_claims_per_second", 1.0 / perClaim, "claims/s");
    Bench::Report("weapons.hit_claims_16x10_frame_fraction", claimsPerFrame * perClaim / (1.0 / 60.0),
                  "fraction of a 60 Hz frame");
    Bench::Report("weapons.hit_claims_accepted_share", static_cast<double>(accepted) / static_cast<double>(claims),
                  "fraction");
    return handler->deaths >= 0 ? 0 : 1;
}
