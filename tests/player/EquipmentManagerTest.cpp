/*
 * Drives an equipment manager on an in-process host and checks which slots it fills, which item it
 * holds and which calls the items receive. The fixture registers loadable templates whose objects
 * write their calls to one journal, and a database that maps IDs to template paths. A test issues
 * server calls, steps the network until the loads finish, then drains the journal and compares it
 * in order. The journal grows until it is drained, so several tests discard the set-up calls
 * before the step they examine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/player/EquipmentManager.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using Engine::SceneObject;

// Records what the manager asks of it.
struct RecordingEquipable : Engine::Component, IEquipable {
    std::string id;
    SceneObject* player = nullptr;
    std::vector<std::string>* journal = nullptr;
    // An entry reads like "a.Hold". The journal stays null until the template factory sets it, and
    // nothing is recorded before then.
    void Note(const std::string& what) {
        if (journal) journal->push_back(id + "." + what);
    }
    void Initialize(SceneObject& p) override {
        player = &p;
        Note("Initialize");
    }
    void Hold() override { Note("Hold"); }
    void UnHold() override { Note("UnHold"); }
    void Refill() override { Note("Refill"); }
    // The custom actions leave no journal entry, so the order checks below can't see them.
    void CustomAction() override {}
    void CustomAction_Reliable() override {}
    void CustomAction2(std::uint8_t, Engine::Vector3, Engine::Vector3) override {}
    void CustomAction3(Engine::Vector3) override {}
    void CustomAction4(std::uint8_t) override {}
    void CustomAction5_Reliable(Engine::Vector3, Engine::Vector3) override {}
};

// A host with one server-owned player object carrying an equipment manager (hooks run at once on a host).
struct EquipmentManagerTest : testing::Test {
    // Declared before the peers and so destroyed after them: items keep a raw pointer to it and
    // may still be called while the peers go down.
    std::vector<std::string> journal;
    TestSupport::GameNetPeers net;
    Engine::Peer& peer = net.AddPeer("host");
    Engine::PeerScope scope{peer};
    SceneObject* player = nullptr;
    SceneObject* root = nullptr;
    EquipmentManager* manager = nullptr;

    EquipmentManagerTest() {
        nlohmann::json rows = nlohmann::json::array();
        for (std::string id : {"a", "b", "c", "d", "e"}) {
            std::string path = "test/" + id;
            // The factory runs when a slot loads, long after this loop, so it captures the ID by
            // value.
            Engine::Templates::Register(
                "T_" + id,
                [this, id] {
                    SceneObject* o = SceneObject::Create("equip_" + id);
                    auto* e = o->AddComponent<RecordingEquipable>();
                    // Both fields are set before the object is handed over, so the manager's first
                    // call on it is already recorded under the right ID.
                    e->id = id;
                    e->journal = &journal;
                    return o;
                },
                path);
            rows.push_back({{"ID", id}, {"Main", path}});
        }
        // This ID is found in the database but no template is registered for its path, which gives
        // a load failure distinct from an unknown ID.
        rows.push_back({{"ID", "broken"}, {"Main", "test/nothing-there"}});
        auto* network = net.AddManager(peer);
        network->autoCreatePlayer = false;
        EXPECT_TRUE(network->StartHost());
        {
            Engine::Scene::BuildScope build(peer.scene());
            player = SceneObject::Create("Player");
            player->AddComponent<Netcode::NetworkIdentity>()->assetId = "Player";
            root = SceneObject::Create("EquipingRoot", &player->transform());
            // The offset is deliberately not zero: an item that kept a world position at the
            // origin when parented would not show a local position of zero.
            root->transform().SetLocalPosition({0.3f, 1.4f, 0.5f});
            manager = player->AddComponent<EquipmentManager>();
            manager->EquipingRoot = &root->transform();
            manager->equipmentDatabase = std::make_shared<const WeaponDatabase::EquipmentDatabase>(
                WeaponDatabase::EquipmentDatabase::FromJson({{"equipments", rows}}));
        }
        EXPECT_TRUE(Netcode::NetworkSystem::Current().server().Spawn(player));
        net.Step(2);
    }

    void Frames(int n = 3) { net.Step(n); }
    // Returns null for an empty slot. The index is not checked; 0 is the primary, 1 the secondary
    // and 2 the third item.
    RecordingEquipable* Slot(int i) const {
        SceneObject* o = manager->Equipped[static_cast<std::size_t>(i)].get();
        return o ? o->GetComponent<RecordingEquipable>() : nullptr;
    }
    // Leaves the journal empty, so the next call returns only what happened in between.
    std::vector<std::string> Take() { return std::exchange(journal, {}); }
};

using Lines = std::vector<std::string>;

TEST_F(EquipmentManagerTest, ASetBuildsThreeSlotsAndHoldsThePrimary) {
    Engine::LogCapture log;
    manager->ServerSetEquipment({"a", "b", "c"});
    // Checked before any frame passes: the change hook runs inside the set call, while the models
    // load later.
    EXPECT_TRUE(log.Contains("[Player] EquipmentManager.OnEquipmentInfoUpdated. oldEquipment: +EquipmentsInfo(PrimaryWeaponId: "
                             ", SecondaryWeaponId: ), newEquipment: EquipmentsInfo(PrimaryWeaponId: a, SecondaryWeaponId: b)"))
        << log.Dump();
    EXPECT_EQ(Slot(0), nullptr) << "loads complete on a later frame";
    Frames();
    Lines built = Take();
    // The primary is held as soon as it is built, before the secondary is initialized, because
    // slot 0 is in hand from the start.
    EXPECT_EQ(built, (Lines{"a.Initialize", "a.Hold", "b.Initialize", "c.Initialize"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Slot(i), nullptr);
        EXPECT_EQ(Slot(i)->player, player);
        auto& t = Slot(i)->transform();
        EXPECT_EQ(t.parent(), &root->transform());
        EXPECT_EQ(t.localPosition(), Engine::Vector3::zero());
        EXPECT_EQ(t.localScale(), Engine::Vector3::one());
    }
    EXPECT_EQ(manager->CurrentHoldingEquipment(), &Slot(0)->sceneObject());
}

TEST_F(EquipmentManagerTest, SwitchingRules) {
    manager->ServerSetEquipment({"a", "b", "c"});
    Frames();
    Take();
    manager->ServerMainSecondarySwitch();
    // The old item is put away before the new one is taken up, and no frame is needed in between.
    EXPECT_EQ(Take(), (Lines{"a.UnHold", "b.Hold"}));
    manager->ServerSwitchToThird();
    EXPECT_EQ(Take(), (Lines{"b.UnHold", "c.Hold"}));
    manager->ServerMainSecondarySwitch();  // from the third item to the primary
    EXPECT_EQ(manager->CurrentHoldingIndex.value(), 0);
    EXPECT_EQ(Take(), (Lines{"c.UnHold", "a.Hold"}));
    manager->ServerMainSecondarySwitch();
    manager->ServerMainSecondarySwitch();
    EXPECT_EQ(Take(), (Lines{"a.UnHold", "b.Hold", "b.UnHold", "a.Hold"}));
}

TEST_F(EquipmentManagerTest, AnEmptyThirdIdLeavesTheSlotEmpty) {
    manager->ServerSetEquipment({"a", "b", ""});
    Frames();
    Take();
    EXPECT_EQ(Slot(2), nullptr);
    manager->ServerSwitchToThird();
    // Switching to an empty slot still goes through: the primary is put away, no Hold follows, and
    // the hand is empty.
    EXPECT_EQ(Take(), (Lines{"a.UnHold"}));
    EXPECT_EQ(manager->CurrentHoldingEquipment(), nullptr);
}

TEST_F(EquipmentManagerTest, TheLaterOfTwoQuickSetsOwnsEverySlot) {
    manager->ServerSetEquipment({"a", "b", "c"});
    manager->ServerSetEquipment({"d", "e", "c"});  // before the first set has loaded
    Frames();
    EXPECT_EQ(Slot(0)->id, "d");
    EXPECT_EQ(Slot(1)->id, "e");
    // This ID is the same in both sets, so the slot must be filled although the second set doesn't
    // change it.
    EXPECT_EQ(Slot(2)->id, "c");
    // Exactly one equipment object per slot survives under the root.
    EXPECT_EQ(root->transform().childCount(), 3);
    Lines lines = Take();
    // Only the winning primary is counted; a brief appearance of the earlier one would not fail
    // this line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "d.Hold"), 1);
}

TEST_F(EquipmentManagerTest, AnUnknownIdLogsAndKeepsTheSlot) {
    manager->ServerSetEquipment({"a", "b", "c"});
    Frames();
    // Comparing the pointer rather than the ID shows that the secondary was left alone, not
    // rebuilt.
    RecordingEquipable* before = Slot(1);
    Engine::LogCapture log;
    // The secondary fails at the database lookup and the third at the template load; each must log
    // once and keep its old item.
    manager->ServerSetEquipment({"a", "item.nope", "broken"});
    Frames();
    EXPECT_EQ(log.Count("Player - UpdateEquipment(). Unable to find equipment from database. ID: item.nope", Engine::LogLevel::Error), 1u);
    EXPECT_EQ(Slot(1), before);
    EXPECT_EQ(log.Count("Unable to load the equipment template of ID: broken", Engine::LogLevel::Error), 1u);
    EXPECT_EQ(Slot(2)->id, "c");
    EXPECT_EQ(manager->CurrentHoldingIndex.value(), 0);
}

TEST_F(EquipmentManagerTest, ASwitchWhileLoadingHoldsTheSlotInHandOnceBuilt) {
    manager->ServerSetEquipment({"a", "b", "c"});
    manager->ServerMainSecondarySwitch();
    EXPECT_TRUE(Take().empty()) << "the slots are still empty";
    Frames();
    // The switch moved the index from 0 to 1 at once, so the primary is only initialized and the
    // secondary is held when its own load completes.
    EXPECT_EQ(Take(), (Lines{"a.Initialize", "b.Initialize", "b.Hold", "c.Initialize"}));
    EXPECT_EQ(manager->CurrentHoldingEquipment(), &Slot(1)->sceneObject());
}

TEST_F(EquipmentManagerTest, RespawnRefillsEverySlotInOrder) {
    manager->ServerSetEquipment({"a", "", "c"});
    Frames();
    Take();
    // The arguments are the old status, then the new one. Dying refills nothing; only the change
    // from death back to life does, and it skips the empty secondary.
    manager->OnPlayerStatusChanged(PlayerStatus::Live, PlayerStatus::Death);
    EXPECT_TRUE(Take().empty());
    manager->OnPlayerStatusChanged(PlayerStatus::Death, PlayerStatus::Live);
    EXPECT_EQ(Take(), (Lines{"a.Refill", "c.Refill"}));
}

TEST_F(EquipmentManagerTest, ServerOperationsNeedAnActiveServer) {
    Netcode::NetworkSystem::Current().server().Shutdown();  // destroys the player at the end of the frame
    // Tells after the frames whether the manager still exists, so its slots are not read once it
    // is gone.
    Engine::Ref<EquipmentManager> alive(manager);
    Engine::LogCapture log;
    manager->ServerSetEquipment({"a", "b", "c"});
    manager->ServerSwitchToThird();
    Frames();
    if (alive) {
        EXPECT_EQ(Slot(0), nullptr);
    }
    // One warning for each of the two calls above, both made before the frame that removes the
    // player.
    EXPECT_EQ(log.Count("called when server was not active", Engine::LogLevel::Warning), 2u) << log.Dump();
}

TEST_F(EquipmentManagerTest, SavedLoadoutUsesDefaultsForMissingKeysOnly) {
    EXPECT_EQ(EquipmentManager::ReadSavedLoadout(), EquipmentsInfo::DefaultEquipments());
    peer.Prefs().SetString("Loadout_PrimaryWeapon_v2", "item.svd");
    peer.Prefs().SetString("Loadout_ThirdWeapon_v2", "");
    // The secondary key was never written and gets its default, while the third was stored as an
    // empty string and stays empty.
    EXPECT_EQ(EquipmentManager::ReadSavedLoadout(), EquipmentsInfo("item.svd", "item.m4a1", ""));
}

}  // namespace
}  // namespace Korvane::Tessary
