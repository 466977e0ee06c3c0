// The pipeline's outputs as the game reads them: maps whose spawn points have room to stand and ground
// underfoot, a deathmatch map with a second level, models in our axes with outward faces, and every
// catalogue item with a model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Peer.h"
#include "engine/physics/Physics.h"
#include "engine/render/Model.h"
#include "game/player/EquipmentDatabase.h"
#include "game/util/MapAsset.h"
#include "game/weapons/WeaponModels.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using namespace Engine;

std::string Where(Vector3 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

// The parameter is a map name, and each map is tested with a peer of its own. The scope refers to
// the peer, so it must stay declared after it and be destroyed first.
class MapAssets : public ::testing::TestWithParam<const char*> {
protected:
    TestSupport::TestPeer peer{PeerOptions{"maps"}};
    PeerScope scope{peer};
};

TEST_P(MapAssets, EverySpawnPointHasRoomAndGround) {
    const auto map = BuildMapFromAsset(GetParam());
    ASSERT_TRUE(map);
    ASSERT_GE(map->spawnPoints.size(), 4u);
    peer.RunFrame(1.f / 50);
    for (const MapPoint& p : map->spawnPoints) {
        // The sphere covers 0.6 to 1.4 m above the point: body height, yet clear of the floor,
        // which would otherwise count as a solid.
        EXPECT_FALSE(Physics::CheckSphere(p.position + Vector3{0, 1.0f, 0}, 0.4f)) << Where(p.position) << " is inside a solid";
        RaycastHit hit;
        // Starts half a metre up so that the ray does not begin in the floor, and reaches half a
        // metre below the point. For a point at height 2 it runs from 2.5 to 1.5, and the hit must
        // lie between 1.95 and 2.05.
        ASSERT_TRUE(Physics::Raycast(p.position + Vector3{0, 0.5f, 0}, Vector3::down(), hit, 1.f)) << Where(p.position);
        EXPECT_NEAR(hit.point.y, p.position.y, 0.05f) << Where(p.position) << " does not stand on the ground";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, MapAssets, ::testing::Values("TestMap", "ShootingRange"));

TEST(DeathmatchMap, HasSpawnPointsAllRoundAndASecondLevel) {
    TestSupport::TestPeer peer{PeerOptions{"maps"}};
    PeerScope scope{peer};
    const auto map = MapData::Load("TestMap");
    ASSERT_TRUE(map);
    EXPECT_GE(map->spawnPoints.size(), 8u);
    int quarters[4] = {};
    // A positive x adds 1 and a positive z adds 2, so (3, -4) counts in quarter 1 and (-3, 4) in
    // quarter 2. A coordinate of exactly zero falls on the negative side.
    for (const MapPoint& p : map->spawnPoints) ++quarters[(p.position.x > 0 ? 1 : 0) + (p.position.z > 0 ? 2 : 0)];
    for (int q : quarters) EXPECT_GT(q, 0) << "a spawn point in every quarter of the map";
    // Somewhere to stand a storey up: a flat solid whose top is 2.5–5 m high and at least 2 × 3 m.
    bool upperFloor = false;
    for (const MapData::Solid& s : map->solids) {
        const float top = s.center.y + s.size.y / 2;
        // A solid tilted about x, such as a ramp, is passed over. Area alone would let a narrow
        // ledge through: 1 × 10 m has area enough but fails on its shorter side.
        if (s.euler.x == 0 && top > 2.5f && top < 5.f && s.size.x * s.size.z >= 6.f && std::min(s.size.x, s.size.z) >= 2.f)
            upperFloor = true;
    }
    EXPECT_TRUE(upperFloor);
    EXPECT_GE(map->Markers("landmark").size(), 1u);
}

TEST(Models, AreInOurAxesWithFacesTurnedOutward) {
    TestSupport::TestPeer peer{PeerOptions{"models"}};
    PeerScope scope{peer};
    const auto character = Model::LoadAsset("models/character.glb");
    ASSERT_TRUE(character);
    const int left = character->Find("LeftArm"), right = character->Find("RightArm"), head = character->Find("Head");
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    ASSERT_GE(head, 0);
    // The left arm hangs on the character's left: -X in our left-handed axes.
    EXPECT_LT(character->nodes()[static_cast<std::size_t>(left)].position.x, 0);
    EXPECT_GT(character->nodes()[static_cast<std::size_t>(right)].position.x, 0);
    // A node's parent is an index into nodes(), the same kind of number that Find returns.
    EXPECT_EQ(character->nodes()[static_cast<std::size_t>(head)].parent, character->Find("MiddleSpine"));
    for (const ModelNode& node : character->nodes()) {
        if (!node.mesh) continue;
        const Mesh& m = *node.mesh;
        for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]], c = m.vertices[m.triangles[t + 2]];
            // The cross product of two edges points along the face's normal by its winding:
            // corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A sliver with almost no area has no
            // usable direction and is skipped. Only the first corner's stored normal is compared,
            // and it may lean up to 90 degrees from the face, so smooth shading passes.
            const Vector3 facing = Vector3::Cross(b - a, c - a);
            if (facing.sqrMagnitude() < 1e-12f) continue;
            // Clockwise seen from outside: the winding's normal agrees with the stored one.
            ASSERT_GT(Vector3::Dot(facing, m.normals[m.triangles[t]]), 0) << node.name << " triangle " << t / 3;
        }
    }
}

TEST(Models, EveryCatalogueItemHasOne) {
    TestSupport::TestPeer peer{PeerOptions{"models"}};
    PeerScope scope{peer};
    const auto equipment = Model::LoadAsset(std::string(EquipmentModelFile));
    ASSERT_TRUE(equipment);
    auto database = Tessary::WeaponDatabase::EquipmentDatabase::Default();
    ASSERT_FALSE(database->equipments.empty());
    for (const auto& item : database->equipments) {
        // All items share one model file, and an item's ID must equal the name of its node there.
        // Adding an item to the catalogue without such a node fails here.
        const int node = equipment->Find(item.ID);
        ASSERT_GE(node, 0) << item.ID;
        EXPECT_TRUE(equipment->nodes()[static_cast<std::size_t>(node)].mesh) << item.ID;
    }
}

TEST(Models, AnUnreadableFileIsRefusedNamingIt) {
    const auto bad = std::filesystem::temp_directory_path() / "korvane-not-a-model.glb";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Load reads it.
    std::ofstream(bad) << "not glTF";
    std::string error;
    EXPECT_EQ(Model::Load(bad, &error), nullptr);
    EXPECT_NE(error.find("korvane-not-a-model.glb"), std::string::npos) << error;
    // A path with no file at all, as opposed to one with unusable content. The error string is
    // reused, so this call has to write its own message for the next check to pass.
    EXPECT_EQ(Model::Load(bad.parent_path() / "korvane-no-such-model.glb", &error), nullptr);
    EXPECT_NE(error.find("korvane-no-such-model.glb"), std::string::npos) << error;
    std::filesystem::remove(bad);
}

}  // namespace
}  // namespace Korvane
