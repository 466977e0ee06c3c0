#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/content/EquipmentHolder.h"
#include "game/player/EquipmentManager.h"
#include "game/player/VelocityTracker.h"

namespace Korvane::Tessary {
namespace {

struct PlayerContentTest : testing::Test {
    Engine::Peer peer{Engine::PeerOptions{"test"}};
    Engine::PeerScope scope{peer};
};

TEST_F(PlayerContentTest, TheDefaultLoadoutBuildsFromTheCatalogue) {
    int registered = RegisterEquipmentHolderTemplates();
    EXPECT_EQ(registered, static_cast<int>(WeaponDatabase::EquipmentDatabase::Default()->equipments.size()));
    EXPECT_EQ(RegisterEquipmentHolderTemplates(), 0) << "paths that already have a template are left alone";

    auto* player = Engine::SceneObject::Create("Player");
    auto* manager = player->AddComponent<EquipmentManager>();
    manager->ServerSetEquipment(EquipmentManager::ReadSavedLoadout());
    for (int i = 0; i < 3; ++i) peer.RunFrame(1.f / 60);
    std::vector<EquipmentHolder*> held;
    for (auto& slot : manager->Equipped) {
        ASSERT_TRUE(slot);
        held.push_back(slot->GetComponent<EquipmentHolder>());
        ASSERT_NE(held.back(), nullptr);
        EXPECT_EQ(held.back()->player.get(), player);
    }
    EXPECT_EQ(manager->Equipped[0]->name(), "item.akm");
    EXPECT_TRUE(held[0]->IsHeld && manager->Equipped[0]->activeSelf());
    EXPECT_FALSE(held[1]->IsHeld || manager->Equipped[1]->activeSelf());
    manager->ServerSwitchToThird();
    EXPECT_FALSE(manager->Equipped[0]->activeSelf());
    EXPECT_TRUE(manager->Equipped[2]->activeSelf());
}

TEST_F(PlayerContentTest, VelocityTrackerFollowsTheFrameToFrameMovement) {
    auto* body = Engine::SceneObject::Create("Body");
    auto* tracker = body->AddComponent<VelocityTracker>();
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
    body->transform().SetPosition({1, 0, -2});
    peer.RunFrame(0.1f);
    EXPECT_NEAR(tracker->velocity.x, 10, 1e-3f);
    EXPECT_NEAR(tracker->velocity.z, -20, 1e-3f);
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
}

}  // namespace
}  // namespace Korvane::Tessary
