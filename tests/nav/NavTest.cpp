/*
 * Exercises navigation from end to end: box colliders become a walkable mesh, the mesh is cached
 * on disk, and agents walk over it frame by frame. The fixture owns one engine peer with physics
 * and navigation, so a test lays out boxes, calls Build and then advances time with Frames. Agents
 * may be created before the mesh exists, but they stand on it only after a successful Build.
 * Further tests feed hand-made triangle lists straight to the mesh builder, and the last two check
 * cache file names and settings parsing without a peer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace Korvane::Engine {
namespace {

namespace fs = std::filesystem;

class NavTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so peer_ must stay declared above scope_,
    // which is built from it. Destruction runs in reverse and ends the scope while the peer still
    // exists.
    NavTest() : scope_(peer_) {
        peer_.AddSystem(std::make_unique<PhysicsWorld>());
        peer_.AddSystem(std::make_unique<NavigationSystem>());
        // Process id plus test name gives each test its own folder, so tests running in parallel
        // processes do not read each other's cache.
        dir_ = fs::temp_directory_path() /
               ("korvane-nav-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~NavTest() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // would end the program from inside a destructor.
        fs::remove_all(dir_, ec);
    }

    SceneObject* Box(const std::string& name, Vector3 position, Vector3 size) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition(position);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
    // A 24 m square floor with a 12 m wall across the middle (z = 0).
    void WallLevel() {
        // The box is placed by its centre: height 1 centred at y = -0.5 puts the walking surface
        // at y = 0, the height the tests expect.
        Box("Floor", {0, -0.5f, 0}, {24, 1, 24});
        // Spans x from -6 to 6 and z from -0.25 to 0.25. The floor reaches x = 12 on both sides,
        // which leaves a way round each end.
        wall_ = Box("Wall", {0, 1, 0}, {12, 2, 0.5f});
    }
    // Each call in a test uses the same file, so a second Build can be answered from the cache;
    // `rebuilt` tells which of the two happened.
    bool Build(bool* rebuilt = nullptr) {
        return NavigationSystem::Current().BuildFromScene(settings_, dir_ / "level.navmesh", rebuilt);
    }
    NavMeshAgent* Agent(const std::string& name, Vector3 at) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition(at);
        return o->AddComponent<NavMeshAgent>();
    }
    // Thirty frames are one simulated second, so `30 * n` in the tests reads as n seconds.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) peer_.RunFrame(1.f / 30);
    }

    Peer peer_;
    PeerScope scope_;
    fs::path dir_;
    NavMeshBuildSettings settings_;
    SceneObject* wall_ = nullptr;
};

TEST_F(NavTest, AgentWalksAroundAWallToItsGoal) {
    WallLevel();
    ASSERT_TRUE(Build());
    NavMeshAgent* agent = Agent("Zombie", {0, 0, -5});
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({0, 0, 5}));
    float widest = 0;
    bool arrived = false;
    // Gives up after 600 frames, or 20 simulated seconds, so an agent that gets stuck fails the
    // test instead of hanging it.
    for (int i = 0; i < 30 * 20 && !arrived; ++i) {
        Frames(1);
        const Vector3 p = agent->transform().position();
        widest = std::max(widest, std::fabs(p.x));
        // Never inside the wall or its margin.
        if (std::fabs(p.z) < 0.25f + 0.3f) {
            // Half the wall's thickness is 0.25, so with the 0.3 margin the band is |z| < 0.55. An
            // agent in that band has to be beyond a wall end at x = 6 or -6.
            EXPECT_GT(std::fabs(p.x), 6) << p.x << " " << p.z;
        }
        arrived = Vector3::Distance(p, {0, 0, 5}) < 0.3f;
    }
    EXPECT_TRUE(arrived) << agent->transform().position().x << " " << agent->transform().position().z;
    EXPECT_GT(widest, 6);
    EXPECT_LE(agent->velocity().magnitude(), agent->speed() + 1e-3f);
}

TEST_F(NavTest, StoppedAgentBrakesStandsAndWalksOnWhenResumed) {
    WallLevel();
    ASSERT_TRUE(Build());
    NavMeshAgent* agent = Agent("Zombie", {-8, 0, -8});
    agent->SetSpeed(2);
    agent->SetDestination({-8, 0, -2});
    // In 1.5 seconds at 2 m/s the agent covers at most 3 of its 6 metres, so it is measured at
    // full speed and well before its goal.
    Frames(45);
    EXPECT_NEAR(agent->velocity().magnitude(), 2, 0.05f);
    agent->SetStopped(true);
    EXPECT_TRUE(agent->isStopped());
    // One second is allowed for braking. The position is recorded only after that, so the next two
    // seconds check for drift and not for braking distance.
    Frames(30);
    EXPECT_LT(agent->velocity().magnitude(), 0.01f);
    const Vector3 stopped = agent->transform().position();
    Frames(60);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), stopped), 0.01f);
    // Stopping keeps the path, which is why resuming below needs no second SetDestination.
    EXPECT_TRUE(agent->hasPath());
    agent->SetStopped(false);
    Frames(30 * 6);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {-8, 0, -2}), 0.3f);
}

TEST_F(NavTest, AgentsAvoidEachOther) {
    Box("Floor", {0, -0.5f, 0}, {30, 1, 30});
    ASSERT_TRUE(Build());
    NavMeshAgent* a = Agent("A", {-6, 0, 0});
    // The 0.05 offset in z makes the two courses almost, but not exactly, head on.
    NavMeshAgent* b = Agent("B", {6, 0, 0.05f});
    a->SetDestination({6, 0, 0});
    b->SetDestination({-6, 0, 0});
    // Starts above any distance possible on a 30 m floor, whose diagonal is about 42 m, so the
    // first frame replaces it.
    float closest = 100;
    for (int i = 0; i < 30 * 8; ++i) {
        Frames(1);
        closest = std::min(closest, Vector3::Distance(a->transform().position(), b->transform().position()));
    }
    // The gap between centres may fall short of the two radii by at most 0.15, so a slight overlap
    // is tolerated but walking through each other is not.
    EXPECT_GT(closest, a->radius() + b->radius() - 0.15f);
    EXPECT_LT(Vector3::Distance(a->transform().position(), {6, 0, 0}), 0.5f);
    EXPECT_LT(Vector3::Distance(b->transform().position(), {-6, 0, 0}), 0.5f);
}

TEST_F(NavTest, WarpAndHandMovesPlaceTheAgent) {
    WallLevel();
    ASSERT_TRUE(Build());
    NavMeshAgent* agent = Agent("Zombie", {0, 0, -5});
    EXPECT_TRUE(agent->Warp({5, 0.3f, 5}));
    EXPECT_NEAR(agent->transform().position().x, 5, 1e-3);
    EXPECT_NEAR(agent->transform().position().y, 0, 0.15f);  // snapped onto the floor
    {
        LogCapture quiet;
        // The floor ends at x = 12, so 100 has no mesh near it. Both this and a NaN coordinate are
        // reported by the return value.
        EXPECT_FALSE(agent->Warp({100, 0, 100}));
        EXPECT_FALSE(agent->Warp({std::nanf(""), 0, 0}));
    }
    EXPECT_TRUE(agent->Warp({5, 0, 5}));
    agent->SetDestination({5, 0, 8});
    Frames(10);
    agent->transform().SetPosition({-8, 0, 8});  // a correction from the server
    // One frame is enough to show that the agent takes over a position set from outside instead of
    // jumping back to its old course.
    Frames(1);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {-8, 0, 8}), 0.2f);
    // SetDestination is not repeated: the goal survives the move, and the agent walks the 13 m
    // from x = -8 to x = 5.
    Frames(30 * 10);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {5, 0, 8}), 0.3f);
}

TEST_F(NavTest, DisabledAgentLeavesTheCrowd) {
    WallLevel();
    ASSERT_TRUE(Build());
    NavMeshAgent* agent = Agent("Zombie", {-8, 0, -8});
    agent->SetDestination({-8, 0, 8});
    Frames(10);
    EXPECT_EQ(NavigationSystem::Current().agentCount(), 1);
    agent->SetEnabled(false);
    // No frame runs between disabling and this check, so the agent has to leave the count at once.
    EXPECT_EQ(NavigationSystem::Current().agentCount(), 0);
    const Vector3 held = agent->transform().position();
    Frames(30);
    EXPECT_EQ(agent->transform().position(), held);
    agent->SetEnabled(true);
    // The destination outlives the disabled spell, since the agent reaches it without being told
    // again. At x = -8 the straight line passes the wall, which ends at -6.
    Frames(30 * 10);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {-8, 0, 8}), 0.3f);
    Object::Destroy(&agent->sceneObject());
    Frames(1);
    EXPECT_EQ(NavigationSystem::Current().agentCount(), 0);
}

TEST_F(NavTest, AgentsWaitForAMeshAndRejectBadDestinations) {
    WallLevel();
    NavMeshAgent* agent = Agent("Early", {-8, 0, -8});
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({-8, 0, 8}));  // remembered for later
    ASSERT_TRUE(Build());
    EXPECT_TRUE(agent->isOnNavMesh());
    LogCapture log;
    // A rejected destination logs one error with the agent's name and leaves the earlier goal in
    // place, as the arrival at (-8, 0, 8) shows.
    EXPECT_FALSE(agent->SetDestination({0, std::nanf(""), 0}));
    EXPECT_EQ(log.Count("[Early]", LogLevel::Error), 1u);
    Frames(30 * 10);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {-8, 0, 8}), 0.3f);
}

TEST_F(NavTest, CacheIsReusedUntilTheMapChanges) {
    WallLevel();
    bool rebuilt = false;
    ASSERT_TRUE(Build(&rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(fs::exists(dir_ / "level.navmesh"));
    const int polygons = NavigationSystem::Current().navMesh()->polygonCount();
    // `rebuilt` still holds true from the first call, so this also proves that Build writes false
    // on a cache hit.
    ASSERT_TRUE(Build(&rebuilt));
    EXPECT_FALSE(rebuilt);
    EXPECT_EQ(NavigationSystem::Current().navMesh()->polygonCount(), polygons);

    // The cache depends on both inputs: first the geometry changes, then the agent radius. The
    // last Build changes nothing and must reuse the file written just before it.
    wall_->transform().SetPosition({3, 1, 0});
    ASSERT_TRUE(Build(&rebuilt));
    EXPECT_TRUE(rebuilt);
    settings_.agentRadius = 0.6f;
    ASSERT_TRUE(Build(&rebuilt));
    EXPECT_TRUE(rebuilt);
    ASSERT_TRUE(Build(&rebuilt));
    EXPECT_FALSE(rebuilt);
}

TEST_F(NavTest, DamagedCacheIsRebuilt) {
    WallLevel();
    ASSERT_TRUE(Build());
    const fs::path file = dir_ / "level.navmesh";
    const auto size = fs::file_size(file);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"flipped byte", [&] {
             // Opening for both reading and writing keeps the contents, so one byte is overwritten
             // in place. The length stays the same and cannot give the damage away.
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(std::streamoff(size - 10));
             f.put('\x5a');
         }},
        {"truncated", [&] { fs::resize_file(file, size / 2); }},
        {"garbage", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a navigation mesh"; }},
    };
    // Each case damages the file that the previous round rebuilt, so a failed repair would spoil
    // the cases after it. A damaged cache counts as a rebuild, not as an error in the log.
    for (const Case& c : cases) {
        c.damage();
        bool rebuilt = false;
        LogCapture log;
        ASSERT_TRUE(Build(&rebuilt)) << c.what;
        EXPECT_TRUE(rebuilt) << c.what;
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u) << c.what << log.Dump();
        EXPECT_EQ(fs::file_size(file), size) << c.what;
    }
}

TEST_F(NavTest, BadGeometryAndSettingsAreRefusedWithTheirName) {
    LogCapture log;
    NavMeshGeometry empty{"EmptyMap", {}, {}};
    EXPECT_EQ(NavMesh::Build(empty, {}), nullptr);
    EXPECT_EQ(log.Count("[EmptyMap]", LogLevel::Error), 1u);

    NavMeshGeometry nan{"NaNMap", {{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 1}}, {0, 2, 1}};
    EXPECT_EQ(NavMesh::Build(nan, {}), nullptr);
    // Build and LoadOrBuild each log the refusal once, hence the count of two below, and refused
    // geometry must not leave a cache file behind.
    EXPECT_EQ(NavMesh::LoadOrBuild(nan, {}, dir_ / "nan.navmesh"), nullptr);
    EXPECT_EQ(log.Count("[NaNMap]", LogLevel::Error), 2u);
    EXPECT_FALSE(fs::exists(dir_ / "nan.navmesh"));

    // Three vertices allow indices 0 to 2, so 7 points past the end of the list.
    NavMeshGeometry bad{"BadIndexMap", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 7}};
    EXPECT_EQ(NavMesh::Build(bad, {}), nullptr);
    EXPECT_EQ(log.Count("[BadIndexMap]", LogLevel::Error), 1u);

    NavMeshGeometry square{"TinyCells", {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2}};
    NavMeshBuildSettings tiny;
    // The square itself is valid and builds in the next test, so the zero cell size alone causes
    // this refusal.
    tiny.cellSize = 0;
    EXPECT_EQ(NavMesh::Build(square, tiny), nullptr);
    EXPECT_EQ(log.Count("[TinyCells]", LogLevel::Error), 1u);
    // The scene of a map with no colliders at all.
    EXPECT_FALSE(Build());
    EXPECT_EQ(NavigationSystem::Current().navMesh(), nullptr);
}

TEST_F(NavTest, BuildsWalkableGroundFromTrianglesAndBoxTops) {
    // Triangles wound either way round: only upward faces are ground.
    NavMeshGeometry square{"Square", {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2}};
    // Triangle 0, 2, 1 has edges (10, 0, 10) and (10, 0, 0), whose cross product (0, 100, 0)
    // points up. Swapping the last two indices, as in the downward copy, flips it.
    auto mesh = NavMesh::Build(square, {});
    ASSERT_NE(mesh, nullptr);
    Vector3 on;
    EXPECT_TRUE(mesh->SamplePosition({2, 0.5f, 2}, on, 1));
    EXPECT_NEAR(on.y, 0, 0.15f);
    std::vector<Vector3> corners;
    EXPECT_TRUE(mesh->CalculatePath({-3, 0, -3}, {3, 0, 3}, corners));
    // Nothing stands between the two points, so the path is just its start and its end.
    EXPECT_EQ(corners.size(), 2u);
    NavMeshGeometry downward{"Downward", square.vertices, {0, 1, 2, 0, 2, 3}};
    LogCapture quiet;
    EXPECT_EQ(NavMesh::Build(downward, {}), nullptr);

    // A crate on the floor: its top is ground too, reachable only by its own area.
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    Box("Crate", {0, 1, 0}, {4, 2, 4});
    ASSERT_TRUE(Build());
    // The probe is 0.2 above the crate's top but 2.2 above the floor. With a reach of 0.5 only the
    // top can answer.
    EXPECT_TRUE(NavigationSystem::Current().navMesh()->SamplePosition({0, 2.2f, 0}, on, 0.5f));
    EXPECT_NEAR(on.y, 2, 0.15f);
}

TEST(NavCacheTest, MapNamesCannotLeaveTheCacheFolder) {
    // A plain name sets the reference folder, and the awkward names below must resolve to that
    // same folder.
    const fs::path folder = NavigationSystem::CacheFileFor("Arena").parent_path();
    for (const char* name : {"../../etc/passwd", "/abs/path", "Map One", "", "..", "a\\b"}) {
        const fs::path p = NavigationSystem::CacheFileFor(name);
        EXPECT_EQ(p.parent_path(), folder) << name;
        EXPECT_EQ(p.filename().string().find('/'), std::string::npos) << name;
        EXPECT_NE(p.filename(), "..") << name;
    }
    EXPECT_EQ(NavigationSystem::CacheFileFor("Desert_Town-2").filename(), "Desert_Town-2.navmesh");
}

TEST(NavSettingsTest, ReadFromMapData) {
    NavMeshBuildSettings s;
    std::string error;
    EXPECT_TRUE(s.ReadJson(nlohmann::json{{"cellSize", 0.3}, {"agentRadius", 0.5}, {"maxAgents", 64}}, error));
    EXPECT_FLOAT_EQ(s.cellSize, 0.3f);
    EXPECT_FLOAT_EQ(s.agentRadius, 0.5f);
    EXPECT_EQ(s.maxAgents, 64);
    // A key absent from the JSON keeps its default.
    EXPECT_FLOAT_EQ(s.agentHeight, 1.8f);
    struct Case {
        nlohmann::json json;
        const char* mentions;
    };
    // Covers a wrong type, values out of range, a fraction where a whole number is needed, and a
    // document that is not an object. The error has to mention the offending key.
    const Case cases[] = {
        {{{"cellSize", "big"}}, "cellSize"},
        {{{"cellSize", -1}}, "cellSize"},
        {{{"agentMaxSlope", 120}}, "agentMaxSlope"},
        {{{"maxAgents", 2.5}}, "maxAgents"},
        {nlohmann::json::array(), "object"},
    };
    for (const Case& c : cases) {
        NavMeshBuildSettings before = s;
        EXPECT_FALSE(s.ReadJson(c.json, error)) << c.json.dump();
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // A refused read must leave the earlier cell size of 0.3 untouched.
        EXPECT_FLOAT_EQ(s.cellSize, before.cellSize);
    }
}

}  // namespace
}  // namespace Korvane::Engine
