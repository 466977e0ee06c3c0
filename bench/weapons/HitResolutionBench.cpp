// The server's cost of checking and resolving hit claims: a host with 16 players in an arena with cover,
// each firing 10 shots a second at another player, every shot a claim through the hit command's server
// side (damage, rate, range and line-of-sight checks against the physics world, then the deathmatch
// handler: health, damage report, deaths and respawns). Prints the claims per second one core can take
// and what the match's load costs of a 60 Hz frame.
#include <array>
#include <cstdio>
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/EquipmentManager.h"
#include "game/player/IEquipable.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/content/PlayerTemplate.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using namespace Korvane::Tessary;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;

namespace {

// Stands in for a real weapon: every equip action does nothing, and only HitProfile returns data.
// Its damage type and its 30 are the same values the firing loop puts in each claim, so keep the
// two in step.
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


}  // namespace

int main() {
    Log::SetConsoleLevel(LogLevel::Error);
    // Sixteen shooters at 10 shots a second for 20 seconds make about 3200 claims over 1200 steps.
    constexpr int Shooters = 16;
    constexpr float ShotsPerSecond = 10;
    constexpr double Seconds = 20;

    TestSupport::GameNetPeers net;
    Peer& host = net.AddPeer("host", [] {
        Templates::Register("NetPlayer", [] { return PlayerTemplate::Build(); });
        // The host's own connection watches.
        Templates::Register("Spectator", [] {
            auto* o = SceneObject::Create("Spectator");
            o->AddComponent<NetworkIdentity>();
            return o;
        });
        Peer::Current().Scenes().Register("Arena", [] {
            auto* floor = SceneObject::Create("Floor");
            // A height of 1 centred at -0.5 puts the top face at y = 0, the height the players are
            // placed at.
            floor->transform().SetPosition({0, -0.5f, 0});
            floor->AddComponent<BoxCollider>()->SetSize({80, 1, 80});
            auto* mode = SceneObject::Create("DeathMatch");
            mode->AddComponent<NetworkIdentity>()->sceneId = 1;
            mode->AddComponent<ReqHandlersCenter>();
            mode->AddComponent<BaseAttackEventHandler>();
            // A ring of cover boxes between the inner and the outer players.
            for (int i = 0; i < 24; ++i) {
                auto* box = SceneObject::Create("Cover");
                // 24 boxes at 15 degree steps close the full circle.
                const float angle = static_cast<float>(i) * 15.f * Mathf::Deg2Rad;
                // Radius 14 lies between the player rings at 8 and 22. A box spans y = 0 to 2.4,
                // higher than the eye (1.6) and the hit point (1.4). Centres are about 3.7 apart
                // and a box is at most 2 wide, so some lines of sight pass through the gaps and
                // others are blocked.
                box->transform().SetPosition({std::cos(angle) * 14.f, 1.2f, std::sin(angle) * 14.f});
                box->AddComponent<BoxCollider>()->SetSize({2, 2.4f, 0.6f});
            }
        });
        Peer::Current().Scenes().LoadScene("Arena");
    });
    // The name must match a template registered in the setup above, and is set before StartHost.
    net.AddManager(host)->playerTemplate = "Spectator";
    net.Step();
    // Lives until main returns, so the later calls that name no peer, such as the Time, Physics
    // and ReqHandlersCenter ones, run inside the host's scope.
    PeerScope scope(host);
    if (!NetworkSystem::Of(host).manager->StartHost()) return 1;
    net.Step(3);

    // Sixteen server-owned players (as bots are), each holding a rifle.
    std::vector<SceneObject*> players;
    std::vector<EquipmentRemoteActions*> actions;
    for (int i = 0; i < Shooters; ++i) {
        const float angle = static_cast<float>(i) / Shooters * 6.2831853f;
        // Odd players stand on the inner ring and even ones on the outer: i = 4 gives a quarter
        // turn at radius 22, about (0, 0, 22).
        const float radius = i % 2 ? 8.f : 22.f;
        NetworkIdentity* identity = Netcode::InstantiateNetworked(
            "NetPlayer", {std::cos(angle) * radius, 0, std::sin(angle) * radius}, Quaternion::identity());
        NetworkSystem::Of(host).server().Spawn(&identity->sceneObject());
        identity->sceneObject().GetComponent<BaseNetworkPlayer>()->ServerTakeControl();
        auto* item = SceneObject::Create("Rifle", &identity->transform());
        item->AddComponent<HeldRifle>();
        // The rifle is a child of its player and fills slot 0.
        identity->sceneObject().GetComponent<EquipmentManager>()->Equipped[0] = item;
        players.push_back(&identity->sceneObject());
        // Looked up once here so that the timed loop doesn't pay for it; actions and players share
        // the same index.
        actions.push_back(identity->sceneObject().GetComponent<EquipmentRemoteActions>());
    }
    net.Step(3);
    // Brings the colliders to the players' final places before the line-of-sight checks query the
    // physics world.
    Physics::SyncTransforms();
    // Nobody dies, so every claim is checked and resolved in full: the worst case of a match.
    ReqHandlersCenter::Find<BaseAttackEventHandler>()->PutPlayerToDeathWhenZeroHP = false;

    double spent = 0;
    long long claims = 0, accepted = 0;
    const int frames = static_cast<int>(Seconds * 60);
    std::vector<double> nextShot(Shooters);
    // Staggers the first shots by 6 ms: shooter 15 starts 0.09 s after shooter 0, inside the 0.1 s
    // between shots, so the load spreads over the frames instead of arriving in bursts of 16.
    for (int i = 0; i < Shooters; ++i) nextShot[static_cast<std::size_t>(i)] = Time::timeAsDouble() + 0.006 * i;
    for (int f = 0; f < frames; ++f) {
        // Stays outside the timed lambda, so the cost of stepping the peers is not counted in
        // spent.
        net.Step();
        const double now = Time::timeAsDouble();
        spent += Bench::SecondsOf([&] {
            for (int s = 0; s < Shooters; ++s) {
                auto& due = nextShot[static_cast<std::size_t>(s)];
                // Adding a fixed interval to due, rather than restarting from now, keeps the
                // average at 10 shots a second whatever the frame length; a step longer than the
                // interval yields several claims.
                while (due <= now) {
                    due += 1.0 / ShotsPerSecond;
                    // The offset 1 + f % 7 runs from 1 to 7, so with 16 players nobody targets
                    // themselves: s = 15, f = 6 gives 22 % 16 = 6. An odd offset picks a target on
                    // the other ring, across the cover.
                    SceneObject* target = players[static_cast<std::size_t>((s + 1 + f % 7) % Shooters)];
                    const Vector3 eye = players[static_cast<std::size_t>(s)]->transform().position() + Vector3{0, 1.6f, 0};
                    const Vector3 hitPoint = target->transform().position() + Vector3{0, 1.4f, 0};
                    // Calls the command's server body directly, so sending the claim is not part
                    // of the measurement. The last argument points from the hit point back to the
                    // shooter's eye.
                    actions[static_cast<std::size_t>(s)]->UserCode_CmdHitCharacter(
                        target->GetComponent<NetworkIdentity>(),
                        static_cast<std::uint8_t>(f % 5 == 0 ? BodyPartType::Head : BodyPartType::MiddleSpine), 30,
                        static_cast<std::int32_t>(DamageType::AKM), eye - hitPoint);
                    ++claims;
                }
            }
        });
    }
    // One counter per refusal reason, summed over the validators of all shooters. Index 0 is
    // gathered but not printed below.
    std::array<std::uint64_t, static_cast<std::size_t>(HitRefusal::Count)> refused{};
    for (auto* a : actions) {
        accepted += static_cast<long long>(a->hitValidator.acceptedCount());
        for (std::size_t r = 0; r < refused.size(); ++r) refused[r] += a->hitValidator.refusedCount(static_cast<HitRefusal>(r));
    }
    for (std::size_t r = 1; r < refused.size(); ++r)
        if (refused[r]) std::fprintf(stderr, "refused, %s: %llu\n", std::string(ToString(static_cast<HitRefusal>(r))).c_str(),
                                     static_cast<unsigned long long>(refused[r]));
    const double perClaim = spent / static_cast<double>(claims);
    const double claimsPerFrame = Shooters * ShotsPerSecond / 60.0;
    Bench::Report("weapons.hit_claims_per_second", 1.0 / perClaim, "claims/s");
    // 16 * 10 / 60 is about 2.67 claims a frame. At 10 microseconds each, that is 26.7
    // microseconds of a 16.7 ms frame, a fraction of 0.0016.
    Bench::Report("weapons.hit_claims_16x10_frame_fraction", claimsPerFrame * perClaim / (1.0 / 60.0),
                  "fraction of a 60 Hz frame");
    // The rest are shots into the cover.
    Bench::Report("weapons.hit_claims_accepted_share", static_cast<double>(accepted) / static_cast<double>(claims),
                  "fraction");
    return 0;
}
