// The host's frame on the zombie town with 16 players and 50 zombies: the host's own player, one remote
// client and fourteen more players the host drives, all walking circles on the square, while fifty zombies
// chase them over the navigation mesh (crowd), attack (their damage set to 0 so that nobody dies and the
// scene stays the same), and the mode runs its rounds; physics, the netcode's state and snapshots to the
// client and the zombies' position synchronisation included. Only the host's frames are timed, on one
// thread (pin it to one core: taskset -c N), each frame to its end.
//
// The comparison is the bare libraries doing the scene's movement: a dtCrowd on the same navigation mesh
// with the same fifty agents walking to the same moving players (targets renewed every 0.1 s, as the
// zombies do), and a Bullet world with the town's solid boxes and the 66 characters' capsules moved to
// where they walk, stepped at the same fixed rate.
#include <btBulletDynamicsCommon.h>
#include <DetourCrowd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/FrameSchedule.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/nav/internal/DetourMesh.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/content/ZombieTownMap.h"
#include "game/control/FirstPersonController.h"
#include "game/modes/RegionalZombieSpawner.h"
#include "game/modes/Zombie.h"
#include "game/modes/ZombieSurvival.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/util/MapAsset.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using Engine::Peer;
using Engine::Vector3;
using Netcode::Testing::In;

namespace {

constexpr int Players = 16;
constexpr int Zombies = 50;
constexpr float Frame = 1.f / 60.f;
constexpr float FixedStep = 1.f / 50.f;
constexpr int WarmUpFrames = 300;
constexpr int TimedFrames = 1800;

// Where player i walks at time t: circles of 3 m round points of the square.
Vector3 WalkPoint(int i, float t) {
    const float a = static_cast<float>(i) * 2.3999f;
    const Vector3 centre{6.f * std::cos(a), 0, 6.f * std::sin(a)};
    const float w = t * 0.6f + static_cast<float>(i);
    return centre + Vector3{3.f * std::cos(w), 0, 3.f * std::sin(w)};
}

struct Game {
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    Peer* client = nullptr;
    std::vector<Vector3> zombieStarts;

    Game() {
        for (const char* name : {"host", "client"}) {
            Peer& p = net.AddPeer(name, [this, name] {
                Content::NetworkSetup setup;
                setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
                Content::RegisterNetworkContent(setup);
                Content::RegisterGameContent();
                Peer::Current().Scenes().LoadScene(Content::kMenuScene);
            });
            (host ? client : host) = &p;
        }
        net.Step();
        In(*host, [] { KeshNetworkManager::Singleton()->StartHost(); });
        In(*client, [this] {
            KeshNetworkManager::Singleton()->networkAddress = host->name();
            KeshNetworkManager::Singleton()->StartClient();
        });
        net.Step(10);
        In(*host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(Content::kZombieTownScene); });
        net.Step(30);
        In(*host, [this] {
            auto& server = Netcode::NetworkSystem::Of(*host).server();
            for (int i = 2; i < Players; ++i) {
                Netcode::NetworkIdentity* p = Netcode::InstantiateNetworked(Content::kNetPlayerTemplate, WalkPoint(i, 0),
                                                                            Engine::Quaternion::identity());
                server.Spawn(&p->sceneObject());
                p->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>()->ServerTakeControl();
            }
            auto* mode = host->scene().FindObjectOfType<ZombieSurvival>();
            for (int i = 0; i < Zombies; ++i)
                if (Engine::SceneObject* z = mode->zombieSpawner->SpawnZombie()) {
                    z->GetComponent<Zombie>()->Damage = 0;
                    zombieStarts.push_back(z->transform().position());
                }
        });
        net.Step(5);
    }

    void Walk(float t) {
        In(*host, [&] {
            int i = 0;
            for (auto* player : host->scene().FindObjectsOfType<Tessary::BaseNetworkPlayer>()) {
                auto* c = player->firstPersonController();
                if (!c || !player->IsController()) continue;
                const Vector3 to = WalkPoint(i++, t + 0.5f) - player->transform().position();
                const Vector3 local = player->transform().InverseTransformDirection(to);
                c->Inputs.SetMoveDirection(Vector3{local.x, 0, local.z}.normalized() * 0.7f);
            }
        });
    }

    // The host's frame time, and its share by frame step when `steps` is given.
    double HostFrameMs(int frames, std::map<std::string, double>* steps = nullptr) {
        using Clock = std::chrono::steady_clock;
        std::string current;
        Clock::time_point since;
        if (steps)
            host->frameTrace = [&](Engine::FramePhase phase, std::string_view step) {
                const Clock::time_point now = Clock::now();
                if (!current.empty()) (*steps)[current] += std::chrono::duration<double>(now - since).count();
                current = std::string(Engine::NameOf(phase)) + ": " + std::string(step);
                since = now;
            };
        double spent = 0;
        for (int f = 0; f < frames; ++f) {
            net.now += Frame;
            Walk(static_cast<float>(net.now));
            current.clear();
            spent += Bench::SecondsOf([&] { host->RunFrame(Frame); });
            if (steps && !current.empty()) (*steps)[current] += std::chrono::duration<double>(Clock::now() - since).count();
            client->RunFrame(Frame);
        }
        host->frameTrace = nullptr;
        return spent * 1000.0 / frames;
    }
};

// The same movement through the bare libraries.
double RawFrameMs(Game& game, int frames) {
    Engine::PeerScope scope(*game.host);
    dtNavMesh* mesh = Engine::NavigationSystem::Of(*game.host).navMesh()->impl().mesh;
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(128, 2, mesh);
    crowd->setObstacleAvoidanceParams(0, Engine::NavigationSystem::Of(*game.host).crowd()->crowd->getObstacleAvoidanceParams(0));
    std::vector<int> agents;
    for (const Vector3& start : game.zombieStarts) {
        dtCrowdAgentParams p{};
        p.radius = 0.4f;
        p.height = 1.8f;
        p.maxSpeed = 2.6f;
        p.maxAcceleration = 12;
        p.collisionQueryRange = p.radius * 12;
        p.pathOptimizationRange = p.radius * 30;
        p.separationWeight = 2;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                        DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        agents.push_back(crowd->addAgent(&start.x, &p));
    }
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    const auto map = MapData::Load(Content::kZombieTownScene);
    for (const auto& solid : map->solids) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(solid.size.x / 2, solid.size.y / 2, solid.size.z / 2)));
        btTransform t;
        t.setIdentity();
        t.setOrigin({solid.center.x, solid.center.y, solid.center.z});
        t.getBasis().setEulerZYX(solid.euler.x * SIMD_RADS_PER_DEG, solid.euler.y * SIMD_RADS_PER_DEG, 0);
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        bodies.push_back(std::make_unique<btRigidBody>(0, states.back().get(), shapes.back().get()));
        world.addRigidBody(bodies.back().get());
    }
    auto capsule = std::make_unique<btCapsuleShape>(0.4f, 1.0f);
    std::vector<btRigidBody*> characters;
    for (int i = 0; i < Players + static_cast<int>(agents.size()); ++i) {
        states.push_back(std::make_unique<btDefaultMotionState>());
        bodies.push_back(std::make_unique<btRigidBody>(0, states.back().get(), capsule.get()));
        bodies.back()->setCollisionFlags(bodies.back()->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        characters.push_back(bodies.back().get());
    }

    double spent = 0, t = 0, physicsTime = 0, nextTarget = 0;
    for (int f = 0; f < frames; ++f) {
        t += Frame;
        spent += Bench::SecondsOf([&] {
            if (t >= nextTarget) {
                nextTarget = t + 0.1;
                for (std::size_t a = 0; a < agents.size(); ++a) {
                    const Vector3 goal = WalkPoint(static_cast<int>(a % Players), static_cast<float>(t));
                    dtPolyRef ref = 0;
                    float nearest[3];
                    const_cast<dtNavMeshQuery*>(query)->findNearestPoly(&goal.x, Engine::kPlacementExtents, crowd->getFilter(0),
                                                                       &ref, nearest);
                    if (ref) crowd->requestMoveTarget(agents[a], ref, nearest);
                }
            }
            crowd->update(Frame, nullptr);
            for (int i = 0; i < static_cast<int>(characters.size()); ++i) {
                Vector3 p;
                if (i < Players) {
                    p = WalkPoint(i, static_cast<float>(t));
                } else {
                    const float* pos = crowd->getAgent(agents[static_cast<std::size_t>(i - Players)])->npos;
                    p = {pos[0], pos[1], pos[2]};
                }
                btTransform tr;
                tr.setIdentity();
                tr.setOrigin({p.x, p.y + 0.9f, p.z});
                characters[static_cast<std::size_t>(i)]->getMotionState()->setWorldTransform(tr);
            }
            physicsTime += Frame;
            while (physicsTime >= FixedStep) {
                world.stepSimulation(FixedStep, 0, FixedStep);
                physicsTime -= FixedStep;
            }
        });
    }
    for (auto& body : bodies) world.removeRigidBody(body.get());
    dtFreeCrowd(crowd);
    return spent * 1000.0 / frames;
}

}  // namespace

int main() {
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    Game game;
    int zombies = 0, players = 0;
    In(*game.host, [&] {
        zombies = static_cast<int>(game.host->scene().FindObjectsOfType<Zombie>().size());
        players = static_cast<int>(game.host->scene().FindObjectsOfType<Tessary::BaseNetworkPlayer>().size());
    });
    game.HostFrameMs(WarmUpFrames);
    const double full = game.HostFrameMs(TimedFrames);
    // The steps' shares come from a run of their own, since telling the clock at every step costs a little.
    std::map<std::string, double> steps;
    const double traced = game.HostFrameMs(TimedFrames, &steps);
    std::fprintf(stderr, "host frame by step, over a further %d frames (%.3f ms/frame):\n", TimedFrames, traced);
    for (const auto& [step, seconds] : steps) std::fprintf(stderr, "  %-40s %.3f ms/frame\n", step.c_str(), seconds * 1000 / TimedFrames);
    const double raw = RawFrameMs(game, TimedFrames);
    constexpr double GoalMs = 2.3, GoalRatio = 1.2;
    std::fprintf(stderr,
                 "zombie town host frame, %d players and %d zombies: %.3f ms (goal <= %.1f ms: %s); raw DetourCrowd + "
                 "Bullet of the same scene: %.3f ms; ratio %.2f (goal <= %.1f: %s)\n",
                 players, zombies, full, GoalMs, full <= GoalMs ? "met" : "missed", raw, full / raw, GoalRatio,
                 full / raw <= GoalRatio ? "met" : "missed");
    Bench::Report("modes.zombie_town_host_frame_16_players_50_zombies", full, "ms/frame",
                  Bench::Comparison{"raw_detour_crowd_and_bullet_step_of_the_same_scene", raw});
    return 0;
}
