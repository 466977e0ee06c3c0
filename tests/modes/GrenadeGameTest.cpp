// The hand grenade in matches: the host refuses throws faster or more than the item allows whatever a
// client sends, a grenade whose blast a wall stands between does not hurt, and a thrower who kills himself
// in deathmatch scores nothing.
#include <gtest/gtest.h>

#include "engine/core/Resources.h"
#include "engine/nav/NavMeshAgent.h"
#include "game/control/FirstPersonController.h"
#include "engine/core/Scene.h"
#include "game/content/ZombieTemplates.h"
#include "game/content/ZombieTownMap.h"
#include "game/modes/Zombie.h"
#include "game/modes/ZombieSurvival.h"
#include "game/player/EquipmentManager.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/weapons/Grenade.h"
#include "netcode/NetworkServer.h"
#include "tests/modes/DeathMatchPeers.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::Testing::In;

class GrenadeGame : public ::testing::Test, public Testing::DeathMatchPeers {
protected:
    static Grenade* HeldGrenade(Peer& viewer, std::uint32_t playerId) {
        return In(viewer, [&]() -> Grenade* {
            auto* player = Player(viewer, playerId);
            auto* equipment = player ? player->sceneObject().GetComponent<Tessary::EquipmentManager>() : nullptr;
            Tessary::IEquipable* held = equipment ? equipment->CurrentHoldingEquipable() : nullptr;
            return dynamic_cast<Grenade*>(held);
        });
    }
    // No zombie comes for the players during this test's round.
    static void Peaceful(Peer& host) {
        In(host, [&] {
            auto* mode = host.scene().FindObjectOfType<ZombieSurvival>();
            mode->MaxZombies = 0;
            for (Zombie* z : host.scene().FindObjectsOfType<Zombie>())
                Netcode::NetworkSystem::Of(host).server().Destroy(&z->sceneObject());
        });
    }
    static int Thrown(Peer& p) { return In(p, [&] { return static_cast<int>(p.scene().FindObjectsOfType<GrenadeInstance>().size()); }); }

    // A still zombie on the host at `feet` with a lot of health.
    static Zombie* StillZombie(Peer& host, Vector3 feet) {
        return In(host, [&] {
            NetworkIdentity* identity = Netcode::InstantiateNetworked(Content::kZombieTemplate, feet, Engine::Quaternion::identity());
            Netcode::NetworkSystem::Of(host).server().Spawn(&identity->sceneObject());
            auto* zombie = identity->sceneObject().GetComponent<Zombie>();
            zombie->HP = 1000;
            zombie->SetEnabled(false);
            if (zombie->agent()) zombie->agent()->SetEnabled(false);
            identity->transform().SetPosition(feet);
            return zombie;
        });
    }
};

TEST_F(GrenadeGame, TheHostRefusesForgedThrowRates) {
    Peer& host = AddDevice("host");
    Peer& client = AddDevice("client");
    StartMatch({&host, &client}, Content::kZombieTownScene);
    Peaceful(host);
    const std::uint32_t clientId = LocalPlayerId(client);
    In(client, [&] { Player(client, clientId)->sceneObject().GetComponent<Tessary::EquipmentManager>()->CmdSwitchToThird(); });
    net.Step(20);
    Grenade* onHost = HeldGrenade(host, clientId);
    ASSERT_TRUE(onHost) << "the client's third item is not a grenade on the host";
    ASSERT_TRUE(HeldGrenade(client, clientId));

    // A modified client sends five throws at once, and again a second later.
    auto forge = [&] {
        In(client, [&] {
            auto* actions = Player(client, clientId)->sceneObject().GetComponent<Tessary::EquipmentRemoteActions>();
            auto* controller = Player(client, clientId)->firstPersonController();
            const Engine::Transform& cam = *controller->cameraTransform;
            for (int i = 0; i < 5; ++i) actions->CmdCustomAction5_Reliable(cam.position() + cam.forward(), cam.forward() * 15.f);
        });
        net.Step(5);
    };
    forge();
    EXPECT_EQ(onHost->serverAcceptedThrows(), 1);
    EXPECT_GE(onHost->serverRefusedThrows(), 1);  // the rest may be dropped by the relay's own rate first
    EXPECT_EQ(Thrown(host), 1);
    net.StepSeconds(1);
    forge();
    EXPECT_EQ(onHost->serverAcceptedThrows(), 1);
    // After the interval each throw is allowed again, up to the item's three.
    for (int i = 0; i < 3; ++i) {
        net.StepSeconds(onHost->ThrowInterval);
        forge();
    }
    EXPECT_EQ(onHost->serverAcceptedThrows(), onHost->FullGrenadeCount);
    // A throw from far away or harder than the item allows is refused too.
    net.StepSeconds(onHost->ThrowInterval);
    In(host, [&] { onHost->Refill(); });
    In(client, [&] {
        auto* actions = Player(client, clientId)->sceneObject().GetComponent<Tessary::EquipmentRemoteActions>();
        actions->CmdCustomAction5_Reliable(Player(client, clientId)->transform().position() + Vector3{30, 1, 0}, {0, 0, 15});
        actions->CmdCustomAction5_Reliable(Player(client, clientId)->firstPersonController()->cameraTransform->position(),
                                           {0, 0, 500});
    });
    net.Step(5);
    EXPECT_EQ(onHost->serverAcceptedThrows(), onHost->FullGrenadeCount);
    EXPECT_EQ(log.Count("Grenade: throw refused, too far from the thrower"), 1u);
    EXPECT_EQ(log.Count("Grenade: throw refused, thrown harder than the item allows"), 1u);
}

TEST_F(GrenadeGame, AWallBetweenTheBlastAndAZombieSavesIt) {
    Peer& host = AddDevice("host");
    StartMatch({&host}, Content::kZombieTownScene);
    Peaceful(host);
    const std::uint32_t hostId = LocalPlayerId(host);
    // The corridor's west wall runs along x = 15 from z = -26 to -2; one zombie is inside the corridor, one
    // in the open, both 5.5 m from where the grenade lies.
    Zombie* covered = StillZombie(host, {17.5f, 0, -14});
    Zombie* open = StillZombie(host, {12, 0, -8.5f});
    net.Step(3);
    In(host, [&] {
        Grenade* grenade = HeldGrenade(host, hostId);
        if (!grenade) {
            Player(host, hostId)->sceneObject().GetComponent<Tessary::EquipmentManager>()->CmdSwitchToThird();
        }
    });
    net.Step(10);
    Grenade* grenade = HeldGrenade(host, hostId);
    ASSERT_TRUE(grenade);
    In(host, [&] { grenade->CustomAction5_Reliable({12, 0.3f, -14}, {}); });
    net.StepSeconds(5.5);
    EXPECT_FLOAT_EQ(covered->HP, 1000);
    EXPECT_NEAR(open->HP, 1000 - 80 * (1 - 5.5f / 10), 1.5f);
}

TEST_F(GrenadeGame, ASelfKillInDeathmatchScoresNothing) {
    Peer& host = AddDevice("host");
    StartMatch({&host});
    DeathMatch* mode = Mode(host);
    const std::uint32_t hostId = LocalPlayerId(host);
    net.Step(10);
    In(host, [&] { Player(host, hostId)->sceneObject().GetComponent<Tessary::EquipmentManager>()->CmdSwitchToThird(); });
    net.Step(10);
    Grenade* grenade = HeldGrenade(host, hostId);
    ASSERT_TRUE(grenade);
    In(host, [&] {
        Player(host, hostId)->HP = 20;
        grenade->CustomAction5_Reliable(Player(host, hostId)->transform().position() + Vector3{0.5f, 0.3f, 0}, {});
    });
    net.StepSeconds(5.5);
    EXPECT_EQ(Player(host, hostId)->playerStatus.value(), Tessary::PlayerStatus::Death);
    EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerDeath, hostId), 1);
    EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerScore, hostId), 0);
    EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerKill, hostId), 0);
}

}  // namespace
}  // namespace Korvane
