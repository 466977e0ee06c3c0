#pragma once
// Internal: the Bullet side of the physics world. Included only by engine/physics sources.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Engine {

class Collider;
class SceneObject;
class Rigidbody;
class CharacterJoint;
class Transform;
struct BodyState;

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// What a btCollisionObject's user index says it is.
enum class OwnerKind : int { None = 0, Collider = 1, Body = 2 };

// Broadphase groups. Masks are built so that each pair that can produce contacts or trigger overlaps
// (at least one side simulated or one side a body's trigger) is let through, and nothing else.
namespace Group {
inline constexpr int Static = 1, Kinematic = 2, Dynamic = 4, TriggerStatic = 8, TriggerBody = 16;
inline constexpr int QueryOnly = 32;  // in no mask: found by queries alone
// The groups of trigger colliders' objects (all of them: a solid collider is static or part of a body).
inline constexpr int Triggers = TriggerStatic | TriggerBody | QueryOnly;
}

// Whether two objects with colliders on the layer sets `a` and `b` (bit n: layer n) make no contacts: every
// pair of their layers is in `ignored` (bit m of ignored[n]: layers n and m are kept apart). An object
// with no layer meets everything.
inline bool LayerSetsIgnored(std::uint32_t a, std::uint32_t b, const std::array<std::uint32_t, 32>& ignored) {
    if (a == 0 || b == 0) return false;
    for (int layer = 0; layer < 32; ++layer)
        if (((a >> layer) & 1) && (b & ~ignored[static_cast<std::size_t>(layer)]) != 0) return false;
    return true;
}

// Aligned to a cache line, so that what the sync reads is one line and what a query reads of a candidate
// is the next one.
struct alignas(64) ColliderState {
    // What the per-step sync reads, together at the front (a query-only collider's sync reads its QuerySlot
    // instead).
    const Transform* transform = nullptr;  // the collider's
    std::unique_ptr<btCollisionObject> object;  // own object: static or trigger colliders
    std::uint32_t lastVersion = 0;              // the transform's pose version last synced
    bool inQueryWorld = false;                  // the object is a query-only one, in the query world
    Vector3 lastPosition;
    Quaternion lastRotation;
    Vector3 scaledCenter;

    // What a query reads to accept a candidate and test its shape, in the second line: a candidate is
    // judged without touching its collider or its Bullet shape.
    Collider* collider = nullptr;
    const SceneObject* owner = nullptr;  // the collider's, whose layer (which may change at any time) is read
    BodyState* body = nullptr;  // the body it belongs to (solid child or trigger riding along), if any
    std::unique_ptr<btCollisionShape> shape;
    // Scaled dimensions: box half extents, sphere radius (x), capsule radius (x) and half segment (y).
    btVector3 dims{0, 0, 0};
    int capsuleAxis = 1;
    int childIndex = -1;  // index in the body's compound, for solid children
    int shapeType = INVALID_SHAPE_PROXYTYPE;  // the shape's Bullet type
    bool trigger = false;  // the collider's setting when it was attached: changing it attaches it again

    btTransform childPose;  // a solid child's transform in its body's compound, relative to the body
    std::uint64_t id = 0;
    std::vector<float> meshVertices;  // scaled copy, three floats a vertex
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    bool badPoseLogged = false;
};

// What the query world's sync reads and writes for one query-only collider, in one line of one array: the
// loop streams the array and knows each transform and object well ahead, with no load in between.
struct alignas(64) QuerySlot {
    const Transform* transform = nullptr;
    btCollisionObject* object = nullptr;
    std::uint32_t lastVersion = 0;  // the transform's pose version last synced
    Vector3 lastPosition;
    Quaternion lastRotation;
    Vector3 scaledCenter;
};
static_assert(sizeof(QuerySlot) == 64);

struct BodyState {
    // What the per-step sync reads, together at the front (its first 64 bytes, in one or two lines).
    const Transform* transform = nullptr;  // the body's
    std::unique_ptr<btRigidBody> body;
    std::uint32_t lastVersion = 0;  // the transform's pose version last synced
    Vector3 lastPosition;
    Quaternion lastRotation;
    Vector3 com;                           // centre of mass in the object's scaled local space
    std::vector<ColliderState*> children;  // solid children in compound order

    Rigidbody* rigidbody = nullptr;
    std::uint64_t id = 0;
    int depth = 0;  // hierarchy depth, parents are written first
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    int liveJoints = 0;      // its joints in the world (those with a side that moves)
    bool kinematic = false;  // as its Rigidbody was when it last joined the world
    bool badPoseLogged = false;
};

struct JointState {
    CharacterJoint* joint = nullptr;
    BodyState* a = nullptr;
    BodyState* b = nullptr;  // null: anchored to the world
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    bool inWorld = false;        // only a joint with a side that moves is: the solver skips the rest
    btTransform frameA, frameB;  // relative to each body's centre of mass
    bool middleIsZ = false;      // rotation order chosen so the tighter swing sits in the middle
};

struct PendingEvent {
    bool trigger = false;
    Ref<Collider> self, other;
    Collision collision;  // for contacts: what `self` is told
};

struct PhysicsWorldImpl {
    PhysicsWorldImpl();
    ~PhysicsWorldImpl();

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Query-only colliders (animated hit boxes) live apart, in a world that is never stepped: the step's
    // broadphase never walks them, and they are brought to their transforms only when a query that can hit
    // them runs.
    btDbvtBroadphase queryBroadphase;
    btCollisionWorld queryWorld{&dispatcher, &queryBroadphase, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;
    bool queriesHitTriggers = true;

    std::vector<ColliderState*> colliders;   // every collider in the world
    std::vector<ColliderState*> queryOnly;   // those of them in the query world
    std::vector<QuerySlot> querySlots;       // what their sync reads, in the same order
    std::vector<ColliderState*> ownObjects;  // those with an object of their own in the stepped world
    // Bumped by the query-only colliders' transforms when they move; the query world is in step with
    // them while it equals the value at the last sync.
    std::uint32_t queryPoseChanges = 0, queryPoseChangesSynced = 0;
    std::vector<BodyState*> bodies;          // sorted by depth
    // Those of them each step walks, in the same order, made again from `bodies` when one changes: the
    // dynamic ones, and the kinematic ones with something that follows them (a solid collider, a joint).
    std::vector<BodyState*> dynamicBodies, followedKinematic;
    bool bodyListsStale = true;
    std::vector<JointState*> joints;
    std::vector<CharacterJoint*> pendingJoints;
    struct IgnorePair {
        Ref<Collider> a, b;
    };
    std::vector<IgnorePair> ignores;
    std::vector<std::pair<btCollisionObject*, btCollisionObject*>> appliedIgnores;
    // Bit b of ignoredLayers[a]: colliders on layers a and b make no contacts.
    std::array<std::uint32_t, 32> ignoredLayers{};
    bool anyIgnoredLayers = false;

    // Contact pairs of the last step, as (smaller id, larger id) keys, and this step's: hashed, so gathering
    // stays linear in the number of contact points however many bodies overlap.
    using ContactPair = std::pair<std::uint64_t, std::uint64_t>;
    struct ContactPairHash {
        std::size_t operator()(const ContactPair& k) const noexcept {
            return std::hash<std::uint64_t>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    std::unordered_set<ContactPair, ContactPairHash> lastPairs, pairs;
    std::vector<PendingEvent> events;

    // Registration.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& rb);
    void Unregister(Rigidbody& rb);
    void Register(CharacterJoint& j);
    void Unregister(CharacterJoint& j);
    void BodyPropertiesChanged(Rigidbody& rb);
    void JointLimitsChanged(CharacterJoint& j);

    // Stepping.
    void Step(float dt);
    void SyncStatic();
    void RefreshBodyLists();
    void SyncQueryWorld();
    void SyncColliders(const std::vector<ColliderState*>& states);
    void SyncKinematic(BodyState& b);  // a kinematic body to its transform, if it moved
    void PreStepBodies();
    void PostStepBodies();
    void GatherEvents();
    void DispatchEvents();

    // Queries. `ignoreBody` skips the colliders of one body, `ignored` those the caller names.
    bool Raycast(const btVector3& from, const btVector3& to, RaycastHit& hit, int layerMask,
                 QueryTriggerInteraction triggers, const BodyState* ignoreBody = nullptr, IgnoredColliders ignored = {});
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, RaycastHit& hit, int layerMask,
                    QueryTriggerInteraction triggers, const BodyState* ignoreBody = nullptr);
    int OverlapSphere(Vector3 center, float radius, std::span<Collider*> results, int layerMask,
                      QueryTriggerInteraction triggers, const BodyState* ignoreBody = nullptr);
    bool HitsTriggers(QueryTriggerInteraction t) const {
        return t == QueryTriggerInteraction::Collide || (t == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    }
    // Accepts a collider for a query by layer and trigger policy.
    bool Accepts(const ColliderState& s, int layerMask, bool triggers) const;
    // The collider a query result on `object` means (child index for bodies).
    ColliderState* ColliderOf(const btCollisionObject* object, int childIndex) const;
    btTransform WorldTransformOf(const ColliderState& s) const;
    // The Bullet world holding a collider's own object.
    btCollisionWorld& WorldOf(const ColliderState& s) { return s.inQueryWorld ? queryWorld : world; }

    // Helpers.
    BodyState* FindBodyFor(const Collider& c) const;
    bool Attach(ColliderState& s);  // false: refused (logged)
    void Detach(ColliderState& s);
    void RemoveObject(ColliderState& s);  // takes a collider's own object out of its world
    void SyncObject(ColliderState& s);    // a collider's own object to its transform, if it moved
    void RebuildBody(BodyState& b);
    void AddBodyToWorld(BodyState& b);
    void CreateJoint(CharacterJoint& j);
    void DestroyJoint(JointState* js, bool keepPending);
    void RebuildJointsOf(BodyState& b);
    void ApplyJointLimits(JointState& js);
    void UpdateJointEnabled(JointState& js);
    void SetJointInWorld(JointState& js, bool inWorld);
    void UnapplyIgnores();
    void ApplyIgnores();
    // The layers of an object's colliders, as bits (a body: its solid children's).
    std::uint32_t LayersOf(const btCollisionObject* object) const;
    // Whether every pair of the two objects' layers is ignored.
    bool LayersIgnored(const btCollisionObject* a, const btCollisionObject* b) const;
    // Drops overlapping pairs that ignored layers now keep apart.
    void DropIgnoredLayerPairs();
    static BodyState* StateOf(const Rigidbody& rb);
    static ColliderState* StateOf(const Collider& c);
    btCollisionObject* ObjectOf(const Collider& c) const;
};

// Pose of a transform including a local offset (in scaled local units).
btTransform PoseOf(const Transform& t, Vector3 scaledOffset);
std::string DescribeObject(const Object& o);

}  // namespace Korvane::Engine
