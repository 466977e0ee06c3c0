/*
 * Checks how gun parameters are read from JSON and how the camera kick changes from shot to shot.
 * The reader returns settings and fills a list of errors instead of failing, so the tests look at
 * both: the whole catalogue must give no errors, a bad value must give one error and leave the
 * default, and values that conflict must be reported. The kick test needs no JSON and calls one
 * set repeatedly, because the result depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Peer.h"
#include "game/player/EquipmentDatabase.h"
#include "game/weapons/GunSettings.h"
#include "tests/support/TestPeer.h"
#include "tests/weapons/CatalogueGuns.h"

using namespace Korvane::Engine;
using namespace Korvane::Tessary;
using nlohmann::json;

TEST(GunSettings, EveryGunOfTheCatalogueReadsCleanly) {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"settings"}};
    PeerScope scope(peer);
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    ASSERT_TRUE(database);
    const auto guns = Korvane::Tessary::Testing::CatalogueGuns(*database);
    for (const auto& gun : guns) {
        std::vector<std::string> errors;
        GunSettings s = GunSettings::FromJson(gun.parameters, errors);
        EXPECT_TRUE(errors.empty()) << gun.config.ID << ": " << (errors.empty() ? "" : errors.front());
        EXPECT_GT(s.Damage, 0) << gun.config.ID;
        EXPECT_LE(s.AmmoInMag, s.MagSize) << gun.config.ID;
    }
    // Without this an empty catalogue would pass, as the loop would have nothing to check.
    EXPECT_GT(guns.size(), 0u);
    auto k98 = database->GetEquipmentConfig("item.k98");
    ASSERT_TRUE(k98);
    std::vector<std::string> errors;
    // An empty error list does not show that a field was read, so one gun has its values compared
    // by name.
    GunSettings s = GunSettings::FromJson(k98->Parameters["Gun"], errors);
    EXPECT_EQ(s.fireType, FireType::boltAction);
    EXPECT_EQ(s.reloadType, ReloadType::InsertOneByOne);
    EXPECT_EQ(s.damageType, DamageType::k98);
    EXPECT_FLOAT_EQ(s.boltActionDelay, 0.5f);
}

// One malformed parameter object and a piece of text that its single error must contain.
struct BadCase {
    const char* json;
    const char* errorFragment;
};

class GunSettingsBadValueTest : public testing::TestWithParam<BadCase> {};

// Each row spoils one field, so exactly one error is expected, and the four fields compared below
// must equal those of a default-built GunSettings.
TEST_P(GunSettingsBadValueTest, IsReportedAndKeepsTheDefault) {
    std::vector<std::string> errors;
    GunSettings s = GunSettings::FromJson(json::parse(GetParam().json), errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().errorFragment), std::string::npos) << errors[0];
    const GunSettings defaults;
    EXPECT_EQ(s.Damage, defaults.Damage);
    EXPECT_EQ(s.MagSize, defaults.MagSize);
    EXPECT_EQ(s.fireType, defaults.fireType);
    EXPECT_EQ(s.damageType, defaults.damageType);
}

// The rows cover a wrong type, a number out of range (-5, 0), a fraction where a whole number is
// needed (2.5), an unknown name and a vector with too few components. The fireType row looks for
// the list of accepted names instead of the field's name.
INSTANTIATE_TEST_SUITE_P(Table, GunSettingsBadValueTest,
                         testing::Values(BadCase{R"({"Damage": "lots"})", "\"Damage\""},
                                         BadCase{R"({"Damage": -5})", "\"Damage\""},
                                         BadCase{R"({"MagSize": 0})", "\"MagSize\""},
                                         BadCase{R"({"MagSize": 2.5})", "\"MagSize\""},
                                         BadCase{R"({"fireType": "burst"})", "continues, boltAction"},
                                         BadCase{R"({"damageType": "Laser"})", "\"damageType\""},
                                         BadCase{R"({"posInfluence": [1, 2]})", "\"posInfluence\""}));

TEST(GunSettings, ValuesThatDisagreeWithEachOtherAreReported) {
    std::vector<std::string> errors;
    GunSettings s = GunSettings::FromJson(json::parse(R"({"MagSize": 7, "AmmoInMag": 30})"), errors);
    // 30 rounds do not fit a magazine of 7, so the count is cut to 7 and the conflict is still
    // reported.
    EXPECT_EQ(s.AmmoInMag, 7);
    ASSERT_EQ(errors.size(), 1u);
    errors.clear();
    // Each value is valid alone, but a bolt delay of 2 does not fit inside a fire interval of 1.
    GunSettings::FromJson(json::parse(R"({"fireType": "boltAction", "boltActionDelay": 2, "FireInterval": 1})"), errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"boltActionDelay\" must be less"), std::string::npos);
}

TEST(CameraShakeSet, InversingFlagsAlternateTheKickAtEveryShot) {
    CameraShakeSet set;
    set.rotInfluence = {1, 2, 3};
    set.InversingRotY = true;
    // Each call counts as a shot and moves the alternation on, so the order of these lines
    // matters. With Y flagged, 2 becomes -2 on the first shot and 2 on the second.
    EXPECT_EQ(set.NextShotRotInfluence(), Vector3(1, -2, 3));
    EXPECT_EQ(set.NextShotRotInfluence(), Vector3(1, 2, 3));
    // Switched on after two shots: the third flips Y again and Z, from 3 to -3, with it.
    set.InversingRotZ = true;
    EXPECT_EQ(set.NextShotRotInfluence(), Vector3(1, -2, -3));
    CameraShakeSet steady;
    steady.rotInfluence = {1, 2, 3};
    EXPECT_EQ(steady.NextShotRotInfluence(), Vector3(1, 2, 3));
    EXPECT_EQ(steady.NextShotRotInfluence(), Vector3(1, 2, 3));
}
