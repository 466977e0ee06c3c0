// Zombie Survival drawn offscreen on the zombie town: the first round's middle text, a crowd of zombies
// coming at the player, a boss, a grenade's blast and the result board. Each picture is written for a person to look at; the
// checks here only catch a blank or missing frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/Bitmap.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiOverlay.h"
#include "game/content/ZombieTemplates.h"
#include "game/content/ZombieTownMap.h"
#include "game/control/FirstPersonController.h"
#include "game/modes/Zombie.h"
#include "game/modes/ZombieSurvival.h"
#include "game/weapons/Grenade.h"
#include "netcode/NetworkServer.h"
#include "tests/modes/DeathMatchPeers.h"
#include "tests/support/OffscreenRenderer.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::Vector3;
using Netcode::Testing::In;

class ZombieScreen : public testing::Test, public Testing::DeathMatchPeers {
protected:
    static constexpr int Width = 960, Height = 540;
    Engine::RenderSystem* renderer = nullptr;

    void Shot(Peer& host, const std::string& name) {
        const auto file = std::filesystem::path(KORVANE_TEST_OUTPUT_DIR) / name;
        std::filesystem::remove(file);
        ASSERT_TRUE(In(host, [&] { return renderer->RequestScreenshot(file); }));
        net.Step();
        const Engine::Bitmap& frame = renderer->lastCapture();
        ASSERT_EQ(frame.width, Width);
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        int distinct = 0;
        const Engine::Color32 first = frame.Pixel(0, 0);
        for (int y = 0; y < Height; y += 17)
            for (int x = 0; x < Width; x += 13) {
                const Engine::Color32 c = frame.Pixel(x, y);
                distinct += c.r != first.r || c.g != first.g || c.b != first.b;
            }
        EXPECT_GT(distinct, 100) << name << " is blank";
    }

    // Spawns a zombie of `templateName` at `feet`, facing the player.
    static void Spawn(Peer& host, const char* templateName, Vector3 feet, float damage = 0) {
        In(host, [&] {
            auto* identity = Netcode::InstantiateNetworked(templateName, feet, Engine::Quaternion::Euler(0, 180, 0));
            Netcode::NetworkSystem::Of(host).server().Spawn(&identity->sceneObject());
            identity->sceneObject().GetComponent<Zombie>()->Damage = damage;
        });
    }
};

TEST_F(ZombieScreen, RoundStartCrowdBossBlastAndResult) {
    Peer& host = AddDevice("host");
    std::string error;
    renderer = In(host, [&] { return TestSupport::AddOffscreenRenderer(host, Width, Height, &error); });
    ASSERT_NE(renderer, nullptr) << error;
    In(host, [&] { Engine::Ui::AttachUiToRenderer(host, *renderer); });
    StartMatch({&host}, Content::kZombieTownScene);
    ZombieSurvival* mode = In(host, [&] { return host.scene().FindObjectOfType<ZombieSurvival>(); });
    ASSERT_NE(mode, nullptr);
    // The player stands at the square's south end looking north, down the square.
    auto* player = Player(host, LocalPlayerId(host));
    In(host, [&] {
        player->ServerTeleport({0, 0, -8}, Engine::Quaternion::identity());
        player->firstPersonController()->SetRotation(Vector3{0, 0, 0}, Vector3{6, 0, 0});
    });
    net.Step(20);
    EXPECT_EQ(In(host, [&] { return mode->MiddleText->text(); }), "Round 1");
    Shot(host, "zombie_round_start.png");

    for (int i = 0; i < 9; ++i) Spawn(host, Content::kZombieTemplate, {-6.f + 1.5f * static_cast<float>(i), 0, 6.f + static_cast<float>(i % 3)});
    net.StepSeconds(1.5);
    Shot(host, "zombie_crowd.png");

    In(host, [&] {
        for (Zombie* z : host.scene().FindObjectsOfType<Zombie>()) z->ServerKill();
    });
    net.StepSeconds(0.5);
    Spawn(host, Content::kZombieBossTemplate, {2.5f, 0, 3});
    net.StepSeconds(0.5);
    Shot(host, "zombie_boss.png");

    In(host, [&] {
        auto* identity = Netcode::InstantiateNetworked("GrenadeInstance:item.heg", {2, 0.2f, -1}, Engine::Quaternion::identity());
        identity->sceneObject().GetComponent<GrenadeInstance>()->ExplosionTime = 0.3f;  // a short fuse keeps the test quick
        Netcode::NetworkSystem::Of(host).server().Spawn(&identity->sceneObject());
    });
    net.StepSeconds(0.4);
    Shot(host, "grenade_explosion.png");

    // The only player falls: the game is over and the result board lists the player with its score.
    In(host, [&] { mode->ServerOnPlayerKilled(player); });
    net.StepSeconds(1);
    ASSERT_TRUE(In(host, [&] { return mode->ResultBoardRoot->activeSelf(); }));
    Shot(host, "zombie_result_board.png");
}

}  // namespace
}  // namespace Korvane
