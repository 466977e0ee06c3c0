/*
 * Checks the default loadout and the equipment catalogue. The shipped catalogue is read through a
 * peer and tested for content: default items complete, damage types each used once, guns with
 * usable numbers. The remaining tests pass small JSON texts straight to FromJson, without a peer,
 * and count the logged errors to show which rows are dropped, repaired or kept.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/player/DamageType.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/EquipmentsInfo.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using WeaponDatabase::EquipmentDatabase;

TEST(EquipmentsInfo, DefaultsAndLogText) {
    EquipmentsInfo info = EquipmentsInfo::DefaultEquipments();
    EXPECT_EQ(info, EquipmentsInfo("item.akm", "item.m4a1", "item.heg"));
    // The log text names the first two ids only; item.heg does not appear in it.
    EXPECT_EQ(info.ToString(), "EquipmentsInfo(PrimaryWeaponId: item.akm, SecondaryWeaponId: item.m4a1)");
}

TEST(EquipmentDatabase, CatalogueCoversEveryWeaponAndTheAccountDefaults) {
    Korvane::TestSupport::TestPeer peer;
    Engine::PeerScope scope(peer);
    Engine::LogCapture log;
    auto database = EquipmentDatabase::Default();
    // Stops here when the catalogue is empty, since the loops over its entries below would then
    // pass without checking anything.
    ASSERT_FALSE(database->equipments.empty());
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 0u) << log.Dump();
    EXPECT_EQ(EquipmentDatabase::Default(), database) << "read once per peer";

    // Items every account owns, and the default loadout.
    for (const char* id : {"item.akm", "item.m4a1", "item.ump", "item.svd", "item.benm4", "item.aristrike", "item.heg"}) {
        auto config = database->GetEquipmentConfig(id);
        ASSERT_TRUE(config) << id;
        EXPECT_FALSE(config->DisplayName.empty()) << id;
        EXPECT_FALSE(config->Intro.empty()) << id;
        EXPECT_FALSE(config->Main.GetPath().empty()) << id;
        EXPECT_FALSE(config->Inventory.Inspect.GetPath().empty()) << id;
    }

    // Every damage type is carried by exactly one catalogue entry, named by its member name.
    std::multiset<DamageType> seen;
    for (const auto& config : database->equipments) {
        for (const auto& [cls, fields] : config.Parameters.items()) {
            // Parameters maps a class name to its fields. Blocks without a damage type are
            // skipped; a name that matches no DamageType ends the test.
            if (!fields.contains("damageType")) continue;
            auto type = DamageTypeFromName(fields["damageType"].get<std::string>());
            ASSERT_TRUE(type) << config.ID << " " << cls;
            seen.insert(*type);
        }
    }
    // Relies on the enum values running from 0 to DamageTypeCount - 1 without gaps. A count of 0
    // means a type is missing, 2 that it is repeated.
    for (int i = 0; i < DamageTypeCount; ++i) EXPECT_EQ(seen.count(static_cast<DamageType>(i)), 1u) << i;

    // Guns carry the values their fire loop needs.
    for (const auto& config : database->equipments) {
        const auto& p = config.Parameters;
        const char* cls = p.contains("Gun") ? "Gun" : (p.contains("ShotGun") ? "ShotGun" : nullptr);
        if (!cls) continue;
        const auto& gun = p[cls];
        // A missing field reads as 0 and so fails these checks just as a zero would.
        EXPECT_GT(gun.value("FireInterval", 0.0), 0.0) << config.ID;
        EXPECT_GT(gun.value("MagSize", 0), 0) << config.ID;
        EXPECT_GT(gun.value("Damage", 0.0), 0.0) << config.ID;
        if (gun.value("fireType", "") == "boltAction") {
            // The bolt delay has to fit inside the time between two shots.
            EXPECT_LT(gun.value("boltActionDelay", 0.0), gun.value("FireInterval", 0.0)) << config.ID;
        }
    }
}

TEST(EquipmentDatabase, LookupIgnoresBadRowsAndKeepsTheFirstOfARepeatedId) {
    Engine::LogCapture log;
    auto database = EquipmentDatabase::FromJson(nlohmann::json::parse(R"({"equipments": [
        {"ID": "item.a", "DisplayName": "First"},
        42,
        {"DisplayName": "no id"},
        {"ID": "", "DisplayName": "empty"},
        {"ID": "item.a", "DisplayName": "Second"},
        {"ID": "item.b", "Parameters": [1, 2]}
    ]})"));
    // Six rows go in; the bare 42 and the row without an ID are dropped. The rows with an empty
    // and a repeated ID still count here.
    EXPECT_EQ(database.equipments.size(), 4u);
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 3u) << log.Dump();
    auto a = database.GetEquipmentConfig("item.a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->DisplayName, "First");
    // The array given for Parameters is one of the three load errors. The row survives with an
    // object in its place, so readers can look up keys in it.
    EXPECT_TRUE(database.GetEquipmentConfig("item.b")->Parameters.is_object());
    EXPECT_FALSE(database.GetEquipmentConfig(""));
    EXPECT_FALSE(database.GetEquipmentConfig("item.missing"));
    // Loading had logged three errors, and the four lookups together add just two.
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 5u) << "the empty and the repeated id";
}

// The top level must be an object and its "equipments" an array. Either mistake logs one error and
// gives an empty catalogue instead of throwing.
TEST(EquipmentDatabase, NotACatalogueGivesAnEmptyOne) {
    Engine::LogCapture log;
    EXPECT_TRUE(EquipmentDatabase::FromJson(nlohmann::json::parse("[1]")).equipments.empty());
    EXPECT_TRUE(EquipmentDatabase::FromJson(nlohmann::json::parse(R"({"equipments": {}})")).equipments.empty());
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 2u);
}

}  // namespace
}  // namespace Korvane::Tessary
