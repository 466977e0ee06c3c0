// The host's frame on the zombie town with 16 players and 50 zombies: the host's own player and fifteen
// clients, each walking its player in circles on the square with its gamepad stick over the in-memory
// network, while the zombies chase them over the navigation mesh (crowd), attack (their damage set to 0,
// the mode's own zombies' too, so that nobody dies and the scene stays the same), and the mode runs its
// rounds; physics, the netcode's state, snapshots to fifteen clients, the server's checks of their moves
// and the zombies' position synchronisation included. Only the host's frames are timed, on one thread held
// to one core, each frame to its end.
//
// The comparison is the bare libraries doing the same scene's work, built from what the host's own
// navigation and physics hold: a dtCrowd on the same navigation mesh with the zombies' own agent
// parameters, each walking to the player nearest it (chosen again every 10 s, the target renewed every
// 0.1 s, standing while the player is within its reach, as the zombies do); a Bullet world with the same
// shapes, flags and filters (the town, the players' capsules, the zombies' capsules where the crowd takes
// them, stepped at the same fixed rate) and a query world with the same animated hit boxes; and the
// queries the host makes, with the same shapes, lengths and filters: the host player's ground probe and
// look for other bodies each step, its aim ray each frame from its camera (which brings the hit boxes to
// their poses; it passes the player's own body), the zombies' searches for a target and the server's look
// at each client move (from the move before). The raw scene replays the host's frames: its players stand
// where the host saw them after the same frame, and its hit boxes take the poses the host's aim ray met
// them in. The raw side does none of the game's own work: no animation, netcode, rules or UI. The two are
// timed frame by frame in turns, each frame after the clients' frames.
#include <btBulletDynamicsCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/BenchReport.h"
#include "bench/common/OneCore.h"
#include "engine/core/FrameSchedule.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/nav/internal/DetourMesh.h"
#include "engine/physics/CharacterMovement.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/internal/BulletWorld.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/content/ZombieTownMap.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/modes/RegionalZombieSpawner.h"
#include "game/modes/Zombie.h"
#include "game/modes/ZombieSurvival.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "netcode/NetworkSystem.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using Engine::Peer;
using Engine::Vector3;
using Netcode::Testing::In;

namespace {

constexpr int Clients = 15;
constexpr int Zombies = 50;
constexpr float Frame = 1.f / 60.f;
constexpr float FixedStep = 1.f / 50.f;
constexpr float ZombieRetarget = 0.1f;     // seconds between a zombie's new destinations
constexpr float ZombieSearch = 10.f;       // seconds between a chasing zombie's searches for a target
constexpr float ClientMoveRate = 30.f;     // client moves the server checks, per player and second
constexpr int WarmUpFrames = 300;
constexpr int TimedFrames = 1800;
constexpr int Blocks = 9;

// Where player i walks at time t: circles of 3 m round points of the square.
Vector3 WalkPoint(int i, float t) {
    const float a = static_cast<float>(i) * 2.3999f;
    const Vector3 centre{6.f * std::cos(a), 0, 6.f * std::sin(a)};
    const float w = t * 0.6f + static_cast<float>(i);
    return centre + Vector3{3.f * std::cos(w), 0, 3.f * std::sin(w)};
}

// Apart (and not a tail call), so that a profile can tell the host's frames from the clients'.
[[gnu::noinline]] void RunHostFrame(Peer& host) {
    host.RunFrame(Frame);
    asm volatile("" ::: "memory");
}

struct Game {
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    std::vector<Peer*> clients;
    std::vector<const Engine::Transform*> hostSidePlayers;  // by walk index
    const Engine::Transform* hostCamera = nullptr;
    std::vector<Engine::SceneObject*> zombies;

    explicit Game(std::uint32_t seed) {
        net.randomSeed = seed;
        for (int i = 0; i <= Clients; ++i) {
            const std::string name = i == 0 ? "host" : "client" + std::to_string(i);
            Peer& p = net.AddPeer(name, [this, name] {
                Content::NetworkSetup setup;
                setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
                Content::RegisterNetworkContent(setup);
                Content::RegisterGameContent();
                Peer::Current().Scenes().LoadScene(Content::kMenuScene);
            });
            if (i == 0) host = &p;
            else clients.push_back(&p);
        }
        net.Step();
        In(*host, [] { KeshNetworkManager::Singleton()->StartHost(); });
        for (Peer* client : clients)
            In(*client, [this] {
                KeshNetworkManager::Singleton()->networkAddress = host->name();
                KeshNetworkManager::Singleton()->StartClient();
            });
        net.Step(10);
        In(*host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(Content::kZombieTownScene); });
        net.Step(30);
        In(*host, [this] {
            auto* mode = host->scene().FindObjectOfType<ZombieSurvival>();
            for (int i = 0; i < Zombies; ++i)
                if (Engine::SceneObject* z = mode->zombieSpawner->SpawnZombie()) {
                    z->GetComponent<Zombie>()->Damage = 0;
                    zombies.push_back(z);
                }
        });
        net.Step(5);
        In(*host, [this] {
            for (int i = 0; i <= Clients; ++i) {
                Tessary::BaseNetworkPlayer* own = OwnPlayer(i == 0 ? *host : *clients[static_cast<std::size_t>(i - 1)]);
                for (auto* player : host->scene().FindObjectsOfType<Tessary::BaseNetworkPlayer>())
                    if (own && player->netId() == own->netId()) hostSidePlayers.push_back(&player->transform());
            }
            hostCamera = OwnPlayer(*host)->firstPersonController()->cameraTransform;
        });
        if (hostSidePlayers.size() != Clients + 1) throw std::runtime_error("a player is missing on the host");
    }

    // Where the host saw each player (by walk index) after a frame, its own camera, and the hit boxes as its
    // aim ray met them: the raw scene walks its players through the same places, brings the same hit boxes
    // to the same poses and casts the same aim ray.
    struct Moment {
        std::array<btVector3, Clients + 1> players;
        btTransform camera;
        std::vector<btTransform> hitBoxes;  // in the order of `recordedHitBoxes`
    };
    std::deque<Moment> moments;  // recorded and not yet replayed
    bool recording = false;
    std::vector<Engine::Ref<Engine::Collider>> recordedHitBoxes;

    Moment Observe() const {
        Moment m;
        for (std::size_t i = 0; i < hostSidePlayers.size(); ++i) m.players[i] = Engine::ToBt(hostSidePlayers[i]->position());
        m.camera = btTransform(Engine::ToBt(hostCamera->rotation()), Engine::ToBt(hostCamera->position()));
        m.hitBoxes.reserve(recordedHitBoxes.size());
        for (const Engine::Ref<Engine::Collider>& box : recordedHitBoxes) {
            const Engine::ColliderState* state = box ? Engine::PhysicsWorldImpl::StateOf(*box.get()) : nullptr;
            m.hitBoxes.push_back(state && state->object ? state->object->getWorldTransform() : btTransform::getIdentity());
        }
        return m;
    }

    // The players each peer controls, by walk index: the host's own is 0, client k's is k.
    static Tessary::BaseNetworkPlayer* OwnPlayer(Peer& peer) {
        for (auto* player : peer.scene().FindObjectsOfType<Tessary::BaseNetworkPlayer>())
            if (player->IsController()) return player;
        return nullptr;
    }

    // Zombies the mode spawns itself do no harm either.
    void Disarm() {
        In(*host, [&] {
            for (Zombie* zombie : host->scene().FindObjectsOfType<Zombie>()) zombie->Damage = 0;
        });
    }

    // Each player's left stick held toward the next point of its circle, read by the game as a player's
    // gamepad would be.
    void Walk(float t) {
        for (int i = 0; i <= Clients; ++i) {
            Peer& peer = i == 0 ? *host : *clients[static_cast<std::size_t>(i - 1)];
            In(peer, [&] {
                Tessary::BaseNetworkPlayer* player = OwnPlayer(peer);
                if (!player) return;
                const Vector3 to = WalkPoint(i, t + 0.5f) - player->transform().position();
                const Vector3 along = player->transform().InverseTransformDirection(to);
                const Vector3 local = Vector3{along.x, 0, along.z}.normalized() * 0.7f;
                Engine::InputState& input = Engine::Input::state();
                if (input.gamepadCount() == 0) input.GamepadConnected(Stick);
                input.GamepadAxisMoved(Stick, Engine::GamepadAxis::LeftX, local.x);
                input.GamepadAxisMoved(Stick, Engine::GamepadAxis::LeftY, -local.z);  // pushed up: forward
            });
        }
    }
    static constexpr int Stick = 0;

    // A frame step by its phase and its name, which is one of the schedule's own literals: told apart by
    // address, so that the trace builds and compares no strings while the host's frame is timed.
    using StepKey = std::pair<Engine::FramePhase, const char*>;

    // The host's frame time, and its share by frame step when `steps` is given. `between` runs after each
    // round of frames.
    double HostFrameMs(int frames, std::map<StepKey, double>* steps = nullptr, const std::function<void()>& between = {}) {
        using Clock = std::chrono::steady_clock;
        // Added up by step in a flat list while timed, into `steps` afterwards. The steps come in the same
        // order every frame, so the one after the current is nearly always the next.
        std::vector<std::pair<StepKey, Clock::duration>> bySteps;
        bySteps.reserve(32);
        std::size_t current = 0;
        bool inStep = false;
        Clock::time_point since;
        const auto close = [&](Clock::time_point now) {
            if (inStep) bySteps[current].second += now - since;
            inStep = false;
        };
        if (steps)
            host->frameTrace = [&](Engine::FramePhase phase, std::string_view step) {
                const Clock::time_point now = Clock::now();
                close(now);
                const StepKey key{phase, step.data()};
                std::size_t at = current + 1;
                if (at >= bySteps.size() || bySteps[at].first != key) {
                    at = 0;
                    while (at < bySteps.size() && bySteps[at].first != key) ++at;
                    if (at == bySteps.size()) bySteps.push_back({key, {}});
                }
                current = at;
                inStep = true;
                since = now;
            };
        double spent = 0;
        for (int f = 0; f < frames; ++f) {
            net.now += Frame;
            Walk(static_cast<float>(net.now));
            Disarm();
            spent += Bench::SecondsOf([&] { RunHostFrame(*host); });
            // The frame's last step ends with the frame, before the bench looks at what it did.
            if (steps) close(Clock::now());
            if (recording) moments.push_back(Observe());
            for (Peer* client : clients) client->RunFrame(Frame);
            if (between) between();
        }
        host->frameTrace = nullptr;
        if (steps)
            for (const auto& [key, time] : bySteps) (*steps)[key] += std::chrono::duration<double>(time).count();
        return spent * 1000.0 / frames;
    }
};

// The pairs of layers the game keeps apart (players' capsules from one another and from zombies'), kept
// apart in the raw world the usual Bullet way: an overlap filter over each object's layer set, held in its
// second user index, by the engine's own rule.
struct RawLayerFilter : btOverlapFilterCallback {
    std::array<std::uint32_t, 32> ignored{};
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto layers = [](const btBroadphaseProxy* p) {
            return static_cast<std::uint32_t>(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex2());
        };
        return !Engine::LayerSetsIgnored(layers(p0), layers(p1), ignored);
    }
};

// The scene's navigation and physics through the bare libraries, built from what the host's own hold.
class RawScene {
public:
    // Starts where the host's scene stands now, at its clock; its players then go where the host's went.
    explicit RawScene(Game& game) : game_(game), t_(game.net.now) {
        Engine::PeerScope scope(*game.host);
        BuildCrowd();
        BuildWorlds();
        ReadMovement();
        for (int p = 0; p <= Clients; ++p) lastMove_[static_cast<std::size_t>(p)] = Engine::ToBt(game.hostSidePlayers[static_cast<std::size_t>(p)]->position());
    }

    ~RawScene() {
        for (int i = queryWorld_.getNumCollisionObjects(); i-- > 0;)
            queryWorld_.removeCollisionObject(queryWorld_.getCollisionObjectArray()[i]);
        for (int i = world_.getNumCollisionObjects(); i-- > 0;)
            world_.removeCollisionObject(world_.getCollisionObjectArray()[i]);
        dtFreeCrowd(crowd_);
    }

    // One frame, the host's next recorded one; returns its seconds.
    double FrameSeconds() {
        t_ += Frame;
        if (game_.moments.empty()) throw std::logic_error("the raw scene ran ahead of the host's");
        moment_ = std::move(game_.moments.front());
        game_.moments.pop_front();
        return Bench::SecondsOf([&] { RunFrame(); });
    }

private:
    struct Character {
        btRigidBody* body = nullptr;
        int agent = -1;   // crowd agent of a zombie
        int player = -1;  // walk index of a player
        btVector3 lift;   // from the feet to the body's origin
        btTransform pose = btTransform::getIdentity();
    };
    struct HitBox {
        btCollisionObject* object = nullptr;
    };

    void BuildCrowd() {
        auto& navigation = Engine::NavigationSystem::Of(*game_.host);
        dtCrowd& ours = *navigation.crowd()->crowd;
        crowd_ = dtAllocCrowd();
        crowd_->init(ours.getAgentCount(), Engine::NavigationSystem::kMaxAgentRadius, navigation.navMesh()->impl().mesh);
        for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i)
            crowd_->setObstacleAvoidanceParams(i, ours.getObstacleAvoidanceParams(i));
        for (int i = 0; i < ours.getAgentCount(); ++i) {
            const dtCrowdAgent* a = ours.getAgent(i);
            if (!a->active) continue;
            agentOf_.emplace_back(a, crowd_->addAgent(a->npos, &a->params));
        }
        query_ = crowd_->getNavMeshQuery();
        chases_.resize(static_cast<std::size_t>(crowd_->getAgentCount()));
    }

    // Every object of the host's worlds again, with the same shape, pose, flags and filter.
    void BuildWorlds() {
        auto& impl = Engine::PhysicsWorld::Of(*game_.host).impl();
        world_.setGravity(impl.world.getGravity());
        world_.getSolverInfo().m_numIterations = impl.world.getSolverInfo().m_numIterations;
        world_.setForceUpdateAllAabbs(false);
        broadphase_.m_deferedcollide = impl.broadphase.m_deferedcollide;
        layerFilter_.ignored = impl.ignoredLayers;
        if (impl.anyIgnoredLayers) world_.getPairCache()->setOverlapFilterCallback(&layerFilter_);
        queryBroadphase_.m_deferedcollide = impl.queryBroadphase.m_deferedcollide;
        std::map<const Engine::Transform*, std::size_t> characterOf;  // a character's root, to its index
        std::map<const Engine::Collider*, btCollisionObject*> rawOf;  // our query-only colliders' copies
        for (int i = 0; i < impl.world.getNumCollisionObjects(); ++i) {
            btCollisionObject* ours = impl.world.getCollisionObjectArray()[i];
            const btBroadphaseProxy* proxy = ours->getBroadphaseHandle();
            btRigidBody* body = btRigidBody::upcast(ours);
            if (!body) {
                btCollisionObject& raw = Copy(*ours);
                raw.setUserIndex2(static_cast<int>(impl.LayersOf(ours)));
                world_.addCollisionObject(&raw, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
                continue;
            }
            btRigidBody::btRigidBodyConstructionInfo info(body->getMass(), nullptr, Copy(body->getCollisionShape()),
                                                          body->getLocalInertia());
            bodies_.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& raw = *bodies_.back();
            raw.setWorldTransform(body->getWorldTransform());
            raw.setCollisionFlags(body->getCollisionFlags());
            raw.forceActivationState(body->getActivationState());
            raw.setFlags(body->getFlags());
            raw.setDamping(body->getLinearDamping(), body->getAngularDamping());
            raw.setAngularFactor(body->getAngularFactor());
            raw.setUserIndex2(static_cast<int>(impl.LayersOf(body)));
            world_.addRigidBody(&raw, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
            raw.setGravity(body->getGravity());
            if (raw.isKinematicObject() && raw.getCollisionShape()->getShapeType() != EMPTY_SHAPE_PROXYTYPE)
                movingKinematic_.push_back(&raw);

            Character c;
            c.body = &raw;
            c.pose = body->getWorldTransform();
            const Engine::Transform& owner = static_cast<const Engine::BodyState*>(body->getUserPointer())->rigidbody->transform();
            c.lift = c.pose.getOrigin() - Engine::ToBt(owner.position());
            if (const auto* zombie = owner.sceneObject().GetComponent<Zombie>()) {
                c.agent = RawAgentAt(owner.position());
                if (c.agent >= 0) chases_[static_cast<std::size_t>(c.agent)].reach = zombie->AttackDistance.value();
            }
            else if (auto* player = owner.sceneObject().GetComponent<Tessary::BaseNetworkPlayer>()) c.player = PlayerIndex(*player);
            if (c.agent >= 0 || c.player >= 0) characterOf[&owner] = characters_.size();
            characters_.push_back(c);
        }
        for (const Engine::ColliderState* s : impl.queryOnly) {
            const btCollisionObject& ours = *s->object;
            btCollisionObject& raw = Copy(ours);
            queryWorld_.addCollisionObject(&raw, ours.getBroadphaseHandle()->m_collisionFilterGroup,
                                           ours.getBroadphaseHandle()->m_collisionFilterMask);
            if (characterOf.contains(&const_cast<Engine::Transform*>(s->transform)->root())) {
                hitBoxes_.push_back({&raw});
                game_.recordedHitBoxes.emplace_back(s->collider);
            }
            rawOf[s->collider] = &raw;
        }
        // The host's aim ray passes its own player's body.
        if (auto* own = Game::OwnPlayer(*game_.host); own && own->character)
            for (const Engine::Collider* c : own->character->Colliders())
                if (auto it = rawOf.find(c); it != rawOf.end()) aimIgnored_.push_back(it->second);
        for (std::size_t i = 0; i < characters_.size(); ++i)
            if (characters_[i].player == 0) hostPlayer_ = i;
        const auto count = [&](auto pick) { return std::count_if(characters_.begin(), characters_.end(), pick); };
        std::fprintf(stderr,
                     "raw scene: %d objects, %d of them query-only, %zu bodies (%ld players, %ld zombies, %ld simulated), "
                     "%zu hit boxes; the host's world holds %d joints\n",
                     world_.getNumCollisionObjects() + queryWorld_.getNumCollisionObjects(), queryWorld_.getNumCollisionObjects(),
                     characters_.size(), count([](const Character& c) { return c.player >= 0; }),
                     count([](const Character& c) { return c.agent >= 0; }),
                     count([](const Character& c) { return !c.body->isStaticOrKinematicObject(); }), hitBoxes_.size(),
                     impl.world.getNumConstraints());
    }

    btCollisionObject& Copy(const btCollisionObject& ours) {
        objects_.push_back(std::make_unique<btCollisionObject>());
        btCollisionObject& raw = *objects_.back();
        raw.setCollisionShape(Copy(ours.getCollisionShape()));
        raw.setWorldTransform(ours.getWorldTransform());
        raw.setCollisionFlags(ours.getCollisionFlags());
        raw.forceActivationState(ours.getActivationState());
        return raw;
    }

    // A shape of our own like `ours` (ours may be rebuilt while the scenes run in turns). Triangle meshes
    // are the town's and stay as they are, so they are shared.
    btCollisionShape* Copy(const btCollisionShape* ours) {
        std::unique_ptr<btCollisionShape> copy;
        switch (ours->getShapeType()) {
            case BOX_SHAPE_PROXYTYPE: {
                auto box = std::make_unique<btBoxShape>(static_cast<const btBoxShape*>(ours)->getHalfExtentsWithMargin());
                box->setMargin(ours->getMargin());
                copy = std::move(box);
                break;
            }
            case SPHERE_SHAPE_PROXYTYPE:
                copy = std::make_unique<btSphereShape>(static_cast<const btSphereShape*>(ours)->getRadius());
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto* capsule = static_cast<const btCapsuleShape*>(ours);
                const btScalar r = capsule->getRadius(), height = 2 * capsule->getHalfHeight();
                switch (capsule->getUpAxis()) {
                    case 0: copy = std::make_unique<btCapsuleShapeX>(r, height); break;
                    case 2: copy = std::make_unique<btCapsuleShapeZ>(r, height); break;
                    default: copy = std::make_unique<btCapsuleShape>(r, height); break;
                }
                break;
            }
            case EMPTY_SHAPE_PROXYTYPE: copy = std::make_unique<btEmptyShape>(); break;
            case COMPOUND_SHAPE_PROXYTYPE: {
                const auto* compound = static_cast<const btCompoundShape*>(ours);
                auto raw = std::make_unique<btCompoundShape>(false, compound->getNumChildShapes());
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    raw->addChildShape(compound->getChildTransform(i), Copy(compound->getChildShape(i)));
                copy = std::move(raw);
                break;
            }
            default: return const_cast<btCollisionShape*>(ours);
        }
        shapes_.push_back(std::move(copy));
        return shapes_.back().get();
    }

    // The raw crowd's agent that stands where one of ours does (our agents' objects stand on their agents).
    int RawAgentAt(Vector3 at) const {
        for (const auto& [ours, raw] : agentOf_)
            if (Vector3::Distance({ours->npos[0], ours->npos[1], ours->npos[2]}, at) < 0.01f) return raw;
        return -1;
    }

    int PlayerIndex(const Tessary::BaseNetworkPlayer& player) const {
        if (player.IsController()) return 0;
        for (int i = 0; i < Clients; ++i)
            if (Tessary::BaseNetworkPlayer* own = Game::OwnPlayer(*game_.clients[static_cast<std::size_t>(i)]))
                if (own->netId() == player.netId()) return i + 1;
        return -1;
    }

    btVector3 PlayerPosition(int player) const { return moment_.players[static_cast<std::size_t>(player)]; }

public:
    // Seconds spent so far in each part of the raw frames.
    double crowdSeconds = 0, physicsSeconds = 0, querySeconds = 0;

private:
    void RunFrame() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        // A zombie within reach of its player stops, and walks on once the player is out of reach.
        for (const auto& [ours, agent] : agentOf_) {
            const float* at = crowd_->getAgent(agent)->npos;
            Chase& chase = chases_[static_cast<std::size_t>(agent)];
            const bool near = PlayerPosition(TargetOf(agent)).distance(btVector3(at[0], at[1], at[2])) < chase.reach;
            if (near == chase.stopped) continue;
            chase.stopped = near;
            if (near) crowd_->resetMoveTarget(agent);
            else RequestMove(agent);
        }
        if (t_ >= nextRetarget_) {
            nextRetarget_ = t_ + ZombieRetarget;
            for (const auto& [ours, agent] : agentOf_)
                if (!chases_[static_cast<std::size_t>(agent)].stopped) RequestMove(agent);
        }
        crowd_->update(Frame, nullptr);
        const auto crowded = Clock::now();

        // Characters where they walk; the bodies the host steps (its own player) walk by velocity.
        for (Character& c : characters_) {
            btVector3 feet;
            if (c.agent >= 0) {
                const float* p = crowd_->getAgent(c.agent)->npos;
                feet = {p[0], p[1], p[2]};
            } else if (c.player >= 0) {
                feet = PlayerPosition(c.player);
            } else {
                continue;
            }
            if (c.body->isStaticOrKinematicObject()) {
                c.pose.setOrigin(feet + c.lift);
                c.body->setWorldTransform(c.pose);
            } else {
                const btVector3 to = feet + c.lift - c.body->getWorldTransform().getOrigin();
                c.body->setLinearVelocity(btVector3(to.x(), 0, to.z()) * 10 + btVector3(0, c.body->getLinearVelocity().y(), 0));
                c.pose = c.body->getWorldTransform();
            }
        }

        physicsTime_ += Frame;
        while (physicsTime_ >= FixedStep) {
            physicsTime_ -= FixedStep;
            for (btRigidBody* b : movingKinematic_) world_.updateSingleAabb(b);
            if (hostPlayer_) {
                GroundProbe(characters_[*hostPlayer_]);
                BodiesNear(characters_[*hostPlayer_]);
            }
            world_.stepSimulation(FixedStep, 0, FixedStep);
        }
        const auto stepped = Clock::now();

        // The host player's aim: the hit boxes come to the poses the host's met first.
        for (std::size_t i = 0; i < hitBoxes_.size(); ++i) {
            const HitBox& h = hitBoxes_[i];
            h.object->setWorldTransform(moment_.hitBoxes[i]);
            queryWorld_.updateSingleAabb(h.object);
        }
        if (hostPlayer_) {
            const btTransform& camera = moment_.camera;
            const btVector3 eye = camera.getOrigin();
            const btVector3 end = eye + camera.getBasis().getColumn(2) * Tessary::Control::GameControllerManager::AimAssistRayLength;
            AimRay ray(eye, end, aimIgnored_);
            world_.rayTest(eye, end, ray);
            queryWorld_.rayTest(eye, end, ray);
        }

        // The zombies' searches, spread over their interval, and the server's look at each client move.
        searchDue_ += static_cast<double>(agentOf_.size()) * Frame / ZombieSearch;
        for (; searchDue_ >= 1; searchDue_ -= 1)
            Overlap(characters_[nextSearch_++ % characters_.size()].pose.getOrigin(), 50, Tessary::PlayerPhysicsLayers::MovementCapsuleMask);
        moveDue_ += Clients * ClientMoveRate * Frame;
        for (; moveDue_ >= 1; moveDue_ -= 1) {
            // As the server looks at a move: the end in the open, nothing static between the last accepted
            // position and the new one, and ground within reach below a rise.
            const std::size_t player = 1 + nextMove_++ % Clients;
            const btVector3 core(0, Tessary::BaseNetworkPlayer::MoveCheckCore, 0);
            const btVector3 from = lastMove_[player] + core, to = PlayerPosition(static_cast<int>(player)) + core;
            Overlap(to, Tessary::BaseNetworkPlayer::MoveCheckClearance, Engine::LayerMask::DefaultRaycastLayers);
            if (!StaticBetween(from, to) && to.y() > from.y() + 0.01f) StaticBetween(to, to - btVector3(0, climbReach_, 0));
            lastMove_[player] = to - core;
        }
        crowdSeconds += std::chrono::duration<double>(crowded - start).count();
        physicsSeconds += std::chrono::duration<double>(stepped - crowded).count();
        querySeconds += std::chrono::duration<double>(Clock::now() - stepped).count();
    }

    void RequestMove(int agent) {
        const btVector3 goal = PlayerPosition(TargetOf(agent));
        dtPolyRef ref = 0;
        float nearest[3];
        const float at[3] = {goal.x(), goal.y(), goal.z()};
        query_->findNearestPoly(at, Engine::kPlacementExtents, crowd_->getFilter(0), &ref, nearest);
        if (ref) crowd_->requestMoveTarget(agent, ref, nearest);
    }

    // The player a zombie chases: the nearest, chosen again every ZombieSearch seconds (at times spread
    // over the zombies), as the zombies choose.
    int TargetOf(int agent) {
        auto& [target, until, reach, stopped] = chases_[static_cast<std::size_t>(agent)];
        if (t_ < until) return target;
        until = t_ + (until == 0 ? ZombieSearch * (agent % 10) / 10 : ZombieSearch);
        const float* at = crowd_->getAgent(agent)->npos;
        float nearest = std::numeric_limits<float>::infinity();
        for (int p = 0; p <= Clients; ++p) {
            const btVector3 d = PlayerPosition(p) - btVector3(at[0], at[1], at[2]);
            if (d.length2() < nearest) {
                nearest = d.length2();
                target = p;
            }
        }
        return target;
    }

    // The host player's movement as its controller steps it, read from its own: the ground probe's
    // sphere, where it starts and how far it reaches, and the look for other characters' capsules.
    void ReadMovement() {
        const auto* own = Game::OwnPlayer(*game_.host);
        const auto* movement = own ? own->sceneObject().GetComponent<Engine::CharacterMovement>() : nullptr;
        if (!movement || !movement->capsule()) throw std::runtime_error("the host's player has no movement");
        const Engine::CapsuleCollider& capsule = *movement->capsule();
        probeRadius_ = capsule.radius() * Engine::CharacterMovement::GroundProbeShrink;
        probeStep_ = std::min(movement->stepHeight, std::max(0.f, movement->height() - 2 * capsule.radius()));
        snap_ = movement->groundSnapDistance;
        groundLayers_ = movement->groundLayers;
        bodyLayers_ = movement->bodyLayers;
        capsuleCentre_ = Engine::ToBt(capsule.center());
        bodyReach_ = capsule.height() * 0.5f + 2 * capsule.radius();
        climbReach_ = Tessary::BaseNetworkPlayer::MoveCheckGroundReach();
    }

    // Which objects a query of ours looks at: those on one of its layers, neither triggers (our queries
    // here pass them) nor the asking body itself. Ours choose by layer alone, so the raw queries do not use
    // Bullet's collision groups either: those keep our objects' contacts apart, and a default query's group
    // meets none but the moving bodies.
    struct Looks {
        int layerMask = ~0;
        const btCollisionObject* self = nullptr;
        bool At(const btCollisionObject* object) const {
            return object != self && (static_cast<std::uint32_t>(object->getUserIndex2()) & static_cast<std::uint32_t>(layerMask)) != 0 &&
                   !(object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
        }
        // Ours lets every body but the asker's through the broadphase and looks at the part hit after the
        // narrowphase: so do these.
        bool Tests(const btCollisionObject* object) const {
            return btRigidBody::upcast(object) ? object != self : At(object);
        }
    };
    // A closest-hit query of Bullet's that looks as `looks` says: `Callback` is the ray's or the sweep's,
    // `Result` what it is handed per hit.
    template <class Callback, class Result>
    struct Filtered : Callback {
        Looks looks;
        Filtered(const btVector3& from, const btVector3& to, Looks l) : Callback(from, to), looks(l) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return looks.Tests(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
        btScalar addSingleResult(Result& r, bool normalInWorldSpace) override {
            if (!looks.At(HitOf(r))) return this->m_closestHitFraction;
            return Callback::addSingleResult(r, normalInWorldSpace);
        }
        static const btCollisionObject* HitOf(const btCollisionWorld::LocalConvexResult& r) { return r.m_hitCollisionObject; }
        static const btCollisionObject* HitOf(const btCollisionWorld::LocalRayResult& r) { return r.m_collisionObject; }
    };
    using Sweep = Filtered<btCollisionWorld::ClosestConvexResultCallback, btCollisionWorld::LocalConvexResult>;
    using Ray = Filtered<btCollisionWorld::ClosestRayResultCallback, btCollisionWorld::LocalRayResult>;

    // The host player's aim ray as ours casts it: past the player's own body, and past a shape it starts
    // inside (the player's capsule), which ours does not hit.
    struct AimRay : btCollisionWorld::ClosestRayResultCallback {
        const std::vector<const btCollisionObject*>& ignored;
        AimRay(const btVector3& from, const btVector3& to, const std::vector<const btCollisionObject*>& i)
            : ClosestRayResultCallback(from, to), ignored(i) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return std::ranges::find(ignored, static_cast<const btCollisionObject*>(proxy->m_clientObject)) == ignored.end();
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const btCollisionShape* shape = r.m_collisionObject->getCollisionShape();
            btTransform pose = r.m_collisionObject->getWorldTransform();
            if (shape->isCompound() && r.m_localShapeInfo) {
                const auto* compound = static_cast<const btCompoundShape*>(shape);
                pose = pose * compound->getChildTransform(r.m_localShapeInfo->m_triangleIndex);
                shape = compound->getChildShape(r.m_localShapeInfo->m_triangleIndex);
            }
            if (Inside(*shape, pose, m_rayFromWorld)) return m_closestHitFraction;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
        }
        static bool Inside(const btCollisionShape& shape, const btTransform& pose, const btVector3& point) {
            const btVector3 local = pose.invXform(point);
            switch (shape.getShapeType()) {
                case BOX_SHAPE_PROXYTYPE: {
                    const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
                    return std::fabs(local.x()) < half.x() && std::fabs(local.y()) < half.y() && std::fabs(local.z()) < half.z();
                }
                case SPHERE_SHAPE_PROXYTYPE: return local.length() < static_cast<const btSphereShape&>(shape).getRadius();
                case CAPSULE_SHAPE_PROXYTYPE: {
                    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
                    btVector3 axis(0, 0, 0);
                    axis[capsule.getUpAxis()] = 1;
                    const btScalar along = btClamped(local.dot(axis), -capsule.getHalfHeight(), capsule.getHalfHeight());
                    return (local - axis * along).length() < capsule.getRadius();
                }
                default: return false;
            }
        }
    };

    // Where the host had the player's feet (the raw body, not held above the ground as ours is, sits lower).
    btVector3 FeetOf(const Character& c) const { return PlayerPosition(c.player); }

    // The ground under the feet: a sphere swept down from a step above them; missed, the sphere where it
    // starts, in case the feet sank into the ground.
    void GroundProbe(const Character& c) {
        const btVector3 origin = FeetOf(c) + btVector3(0, probeStep_ + probeRadius_, 0);
        const float reach = probeStep_ + std::max(snap_, -c.body->getLinearVelocity().y() * FixedStep);
        const btVector3 to = origin - btVector3(0, reach, 0);
        btSphereShape probe(probeRadius_);
        Sweep sweep(origin, to, {groundLayers_, c.body});
        world_.convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), origin), btTransform(btQuaternion::getIdentity(), to),
                               sweep);
        if (!sweep.hasHit()) Overlap(origin, probeRadius_, groundLayers_, c.body);
    }

    // The other characters' capsules the step could carry the body into.
    void BodiesNear(const Character& c) {
        const btVector3 v = c.body->getLinearVelocity();
        const float reach = bodyReach_ + btVector3(v.x(), 0, v.z()).length() * FixedStep;
        Overlap(FeetOf(c) + capsuleCentre_, reach, bodyLayers_, c.body);
    }

    // Whether static geometry lies on the line; bodies on it are passed, as ours are.
    bool StaticBetween(btVector3 start, const btVector3& end) {
        const btVector3 direction = (end - start).normalized();
        for (int i = 0; i < 8; ++i) {
            Ray ray(start, end, {Engine::LayerMask::DefaultRaycastLayers});
            world_.rayTest(start, end, ray);
            if (!ray.hasHit()) return false;
            if (!btRigidBody::upcast(ray.m_collisionObject)) return true;
            start = ray.m_hitPointWorld + direction * 0.01f;
            if ((end - start).dot(direction) <= 0) return false;
        }
        return false;
    }

    // The broadphase's candidates, each tested as ours tests them: the sphere against the shape's nearest
    // point (boxes exactly, other shapes by their bounds). Our overlaps here pass triggers, so the query
    // world, which holds only those, is not looked at.
    struct Touching : btBroadphaseAabbCallback {
        btVector3 centre;
        btScalar radius = 0;
        Looks looks;
        int count = 0;
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!looks.At(object)) return true;
            const btCollisionShape* shape = object->getCollisionShape();
            btVector3 nearest;
            if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                const btVector3 local = object->getWorldTransform().invXform(centre);
                const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
                nearest = object->getWorldTransform()(btVector3(btClamped(local.x(), -half.x(), half.x()),
                                                                btClamped(local.y(), -half.y(), half.y()),
                                                                btClamped(local.z(), -half.z(), half.z())));
            } else {
                btVector3 low, high;
                shape->getAabb(object->getWorldTransform(), low, high);
                nearest = centre;
                nearest.setMax(low);
                nearest.setMin(high);
            }
            if ((nearest - centre).length2() <= radius * radius) ++count;
            return true;
        }
    };
    void Overlap(const btVector3& at, float radius, int layerMask, const btCollisionObject* self = nullptr) {
        Touching touching;
        touching.centre = at;
        touching.radius = radius;
        touching.looks = {layerMask, self};
        const btVector3 r(radius, radius, radius);
        broadphase_.aabbTest(at - r, at + r, touching);
    }

    Game& game_;
    dtCrowd* crowd_ = nullptr;
    const dtNavMeshQuery* query_ = nullptr;
    std::vector<std::pair<const dtCrowdAgent*, int>> agentOf_;  // our agents, with the raw crowd's
    // What a raw agent chases: the player, until when it keeps it, the zombie's reach, and whether the
    // player is within it (so the zombie stands).
    struct Chase {
        int target = 0;
        double until = 0;
        float reach = 0;
        bool stopped = false;
    };
    std::vector<Chase> chases_;  // by raw agent
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_{&configuration_};
    btDbvtBroadphase broadphase_;
    RawLayerFilter layerFilter_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
    btDbvtBroadphase queryBroadphase_;
    btCollisionWorld queryWorld_{&dispatcher_, &queryBroadphase_, &configuration_};
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
    std::vector<Character> characters_;
    std::vector<HitBox> hitBoxes_;
    std::vector<btRigidBody*> movingKinematic_;  // kinematic bodies with a shape: their bounds follow them
    std::optional<std::size_t> hostPlayer_;
    Game::Moment moment_;  // where the host's players were in the frame this one replays
    std::array<btVector3, Clients + 1> lastMove_;  // each player's last move the server looked at
    std::vector<const btCollisionObject*> aimIgnored_;  // the host player's own body
    float probeRadius_ = 0, probeStep_ = 0, snap_ = 0, bodyReach_ = 0, climbReach_ = 0;
    btVector3 capsuleCentre_;
    int groundLayers_ = 0, bodyLayers_ = 0;
    double t_, physicsTime_ = 0, nextRetarget_ = 0, searchDue_ = 0, moveDue_ = 0;
    std::size_t nextSearch_ = 0, nextMove_ = 0;
};

}  // namespace

// The game's random choices (where the zombies and the players appear) are seeded, so that every run times
// the same scene; `--seed N` times another.
int main(int argc, char** argv) {
    std::uint32_t seed = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seed") seed = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
    Bench::PinToOneCore();
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    Game game(seed);
    int zombies = 0, players = 0;
    In(*game.host, [&] {
        zombies = static_cast<int>(game.host->scene().FindObjectsOfType<Zombie>().size());
        players = static_cast<int>(game.host->scene().FindObjectsOfType<Tessary::BaseNetworkPlayer>().size());
    });
    game.HostFrameMs(WarmUpFrames);
    // The raw scene starts from the host's and replays the host's frames after the copy: its players go
    // where the host's went, and both scenes are timed over the same stretch of the game (the zombies
    // cost more while they close in than once they are round the players).
    RawScene rawScene(game);
    game.recording = true;
    // From here the two run frame by frame in turns: each side's frame comes after the clients' frames
    // (which leave little of its data in the caches, as whatever else a host's device does between frames
    // would), and a change in the machine's load falls on both. Each figure is the median of its blocks.
    // The host's frames are split by step as they run (a clock read per step, under a microsecond a frame).
    double rawSeconds = 0;
    const auto rawFrame = [&] { rawSeconds += rawScene.FrameSeconds(); };
    game.HostFrameMs(WarmUpFrames, nullptr, rawFrame);
    std::vector<double> ours, bare;
    std::map<Game::StepKey, double> steps;
    for (int block = 0; block < Blocks; ++block) {
        rawSeconds = 0;
        ours.push_back(game.HostFrameMs(TimedFrames / Blocks, &steps, rawFrame));
        bare.push_back(rawSeconds * 1000 / (TimedFrames / Blocks));
        std::fprintf(stderr, "block %d: host %.3f ms/frame, raw %.3f ms/frame\n", block, ours.back(), bare.back());
    }
    const auto median = [](std::vector<double> v) {
        std::ranges::sort(v);
        return v[v.size() / 2];
    };
    const double full = median(ours), raw = median(bare);
    const double rawFrames = TimedFrames / Blocks * Blocks + WarmUpFrames;
    std::fprintf(stderr, "raw frame by part, warm-up included: crowd %.3f, bodies and step %.3f, hit boxes and queries %.3f ms/frame\n",
                 rawScene.crowdSeconds * 1000 / rawFrames, rawScene.physicsSeconds * 1000 / rawFrames,
                 rawScene.querySeconds * 1000 / rawFrames);
    std::fprintf(stderr, "host frame by step, over all blocks:\n");
    std::map<std::string, double> stepsByName;
    for (const auto& [step, seconds] : steps) stepsByName[std::string(Engine::NameOf(step.first)) + ": " + step.second] += seconds;
    for (const auto& [step, seconds] : stepsByName)
        std::fprintf(stderr, "  %-40s %.3f ms/frame\n", step.c_str(), seconds * 1000 / (TimedFrames / Blocks * Blocks));
    In(*game.host, [&] {
        const int now = static_cast<int>(game.host->scene().FindObjectsOfType<Zombie>().size());
        if (now != zombies) std::fprintf(stderr, "zombies changed over the run: %d at the start, %d at the end\n", zombies, now);
    });
    // For comparison only: the raw scene's frames back to back, its data left in the caches from one
    // frame to the next. The host's frames cannot be timed so, the clients' frames coming between them.
    game.HostFrameMs(TimedFrames / Blocks);
    double backToBack = 0;
    for (int f = 0; f < TimedFrames / Blocks; ++f) backToBack += rawScene.FrameSeconds();
    std::fprintf(stderr, "raw frames back to back, for comparison only: %.3f ms/frame\n",
                 backToBack * 1000 / (TimedFrames / Blocks));
    constexpr double GoalMs = 2.3, GoalRatio = 1.2;
    std::fprintf(stderr,
                 "zombie town (seed %u) host frame, %d players and %d zombies: %.3f ms (goal <= %.1f ms: %s); raw DetourCrowd + "
                 "Bullet of the same scene: %.3f ms; ratio %.2f (goal <= %.1f: %s)\n",
                 seed, players, zombies, full, GoalMs, full <= GoalMs ? "met" : "missed", raw, full / raw, GoalRatio,
                 full / raw <= GoalRatio ? "met" : "missed");
    Bench::Report("modes.zombie_town_host_frame_16_players_50_zombies", full, "ms/frame",
                  Bench::Comparison{"raw_detour_crowd_and_bullet_step_of_the_same_scene", raw});
    return 0;
}
