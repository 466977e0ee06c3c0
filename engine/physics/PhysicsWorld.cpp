// The peer's physics world over Bullet: one dynamics world holding the scene's colliders, bodies and joints,
// stepped at the fixed step, reporting collisions and triggers back to the components, and answering the
// game's ray, sweep and overlap queries. Components reach it through their private state pointers; nothing
// of Bullet leaves this folder.
//
// Sections:
//   Helpers        collision groups and masks, the ignored-pair filter, pose conversion
//   World          construction, tear-down, the peer's lookup
//   Shapes         a collider's Bullet shape from its settings
//   Registration   colliders and rigid bodies joining and leaving the world
//   Ignored pairs  pairs of colliders, and of layers, that pass through each other
//   Joints         character joints between bodies
//   Stepping       one fixed step: statics synced, bodies stepped, events gathered and dispatched
//   Queries        ray casts, sphere sweeps, overlaps
//   State access   the components' private state, for the code above
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/internal/BulletWorld.h"
#include "engine/physics/internal/ShapeMath.h"

namespace Korvane::Engine {

// ---------------------------------------------------------------------------------------------------------
// Helpers

namespace {

// Bullet pairs two objects only when each one's group is in the other's mask, so the rows have to
// stay symmetric. Adding TriggerStatic to Static's row alone would change nothing, since
// TriggerStatic's row does not list Static. Static and Kinematic do not meet at all, because
// neither can be pushed by the other.
constexpr int MaskOf(int group) {
    using namespace Group;
    switch (group) {
        case Static: return Dynamic | TriggerBody;
        case Kinematic: return Dynamic | TriggerBody | TriggerStatic;
        case Dynamic: return Static | Kinematic | Dynamic | TriggerStatic | TriggerBody;
        case TriggerStatic: return Dynamic | Kinematic | TriggerBody;
        // A zero mask keeps hit boxes out of contact pairs but not out of queries:
        // QueryFilter::NeedsCollision and OverlapCallback::process look at the proxy's group, not
        // at its mask.
        case QueryOnly: return 0;
        default: return Static | Kinematic | Dynamic | TriggerStatic | TriggerBody;
    }
}

// Contacts closer than this count as touching for collision notifications (metres).
constexpr btScalar kContactSlop = 0.005f;
// Cap on the length of a sphere sweep. The default distance is infinite, and an infinite end point
// would put infinities and NaNs into Bullet's arithmetic.
constexpr btScalar kFarAway = 1e6f;

// Keeps pairs of objects the game asked to ignore out of the broadphase.
struct IgnoreFilter : btOverlapFilterCallback {
    // Has to be set before the filter is installed, as the test below reads it without a null
    // check.
    const PhysicsWorldImpl* world = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // An installed filter callback replaces Bullet's own group and mask test in the pair
        // cache, so that test is repeated here. Without it the masks of MaskOf would have no
        // effect on pairing.
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        // A linear search on every candidate pair, comparing object addresses in both orders. It
        // stays cheap as long as the game ignores few pairs.
        for (const auto& [a, b] : world->appliedIgnores) {
            if ((a == p0->m_clientObject && b == p1->m_clientObject) ||
                (a == p1->m_clientObject && b == p0->m_clientObject))
                return false;
        }
        // Tested last, and only when some layer is ignored, because collecting the layers of a
        // compound body walks all its children.
        return !world->anyIgnoredLayers ||
               !world->LayersIgnored(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                     static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// Checks a pose that came out of the solver. The rotation is read as a quaternion, so a NaN
// anywhere that matters in the basis shows up in one of the four components.
bool Finite(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
           std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

bool PoseFinite(const Transform& t) { return t.position().IsFinite() && t.rotation().IsFinite(); }

// `scaledOffset` already includes the object's scale but not its rotation. At position (10, 0, 0)
// with a half turn about Y, the offset (0, 0, 2) turns into (0, 0, -2) and the origin becomes (10,
// 0, -2).
btTransform PoseAt(Vector3 position, Quaternion rotation, Vector3 scaledOffset) {
    btTransform pose(ToBt(rotation), ToBt(position));
    // The offset moves the origin only: the pose times an unrotated offset, without the matrix product.
    if (scaledOffset != Vector3::zero()) pose.getOrigin() += pose.getBasis() * ToBt(scaledOffset);
    return pose;
}

}  // namespace

std::string DescribeObject(const Object& o) { return "[" + o.name() + "] "; }

btTransform PoseOf(const Transform& t, Vector3 scaledOffset) { return PoseAt(t.position(), t.rotation(), scaledOffset); }

// ---------------------------------------------------------------------------------------------------------
// World

PhysicsWorldImpl::PhysicsWorldImpl() {
    world.setGravity(btVector3(0, -9.81f, 0));
    // Joint chains (ragdolls) hold their limits better with more solver passes.
    world.getSolverInfo().m_numIterations = 20;
    // Bounds of what does not move are left alone; moved colliders update theirs as they are synced.
    world.setForceUpdateAllAabbs(false);
    // Held by its concrete type first so that `world` can be set, then moved into the member that
    // owns it. The pair cache keeps only the raw pointer, so the filter has to live as long as the
    // cache uses it.
    auto ignoreFilter = std::make_unique<IgnoreFilter>();
    ignoreFilter->world = this;
    filter = std::move(ignoreFilter);
    world.getPairCache()->setOverlapFilterCallback(filter.get());
    // Nothing in the query world ever pairs: a moved box only updates its tree, with no search for pairs.
    queryBroadphase.m_deferedcollide = true;
}

// Tears down in order of dependence: constraints refer to bodies, and compound shapes refer to
// collider shapes, so joints go first. Clearing `state_` on a collider or body that outlives the
// world leaves it looking unregistered instead of pointing at freed state.
PhysicsWorldImpl::~PhysicsWorldImpl() {
    for (JointState* j : joints) {
        if (j->inWorld) world.removeConstraint(j->constraint.get());
        delete j;
    }
    for (ColliderState* s : colliders) {
        if (s->object) WorldOf(*s).removeCollisionObject(s->object.get());
        // The transform was given the address of a counter inside this object and must let go of
        // it before that memory is gone.
        if (s->inQueryWorld && s->collider) s->collider->transform().SetPoseChangeCounter(nullptr);
        if (s->collider) s->collider->state_ = nullptr;
        delete s;
    }
    for (BodyState* b : bodies) {
        world.removeRigidBody(b->body.get());
        if (b->rigidbody) b->rigidbody->state_ = nullptr;
        delete b;
    }
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>()) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Peer& peer) {
    return peer.RequireSystem<PhysicsWorld>();
}

PhysicsWorld& PhysicsWorld::Current() { return Of(Peer::Current()); }

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

// Counts colliders that follow no body. A trigger or hit box under a body has `body` set in Attach
// even though it is a separate Bullet object, so it is left out of this number.
int PhysicsWorld::staticColliderCount() const {
    int n = 0;
    for (const ColliderState* s : impl_->colliders)
        if (!s->body) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------------------
// Shapes

namespace {

// Builds the Bullet shape of a collider at its transform's current scale. Returns an error text or empty.
std::string BuildShape(Collider& c, ColliderState& s) {
    // Sizes use the absolute scale, while the centre and mesh vertices keep its sign, so a
    // mirrored object has its shape on the mirrored side. With scale (-2, 1, 1), centre (1, 0, 0)
    // and box size 1, the box has half extent 1 along X and its centre at x = -2.
    const Vector3 scale = c.transform().lossyScale();
    const Vector3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    if (!scale.IsFinite() || a.x <= 0 || a.y <= 0 || a.z <= 0) return "its transform's scale is zero or not finite";
    s.scaledCenter = Vector3::Scale(c.center(), scale);
    switch (c.kind()) {
        case Collider::Kind::Box: {
            const Vector3 half = Vector3::Scale(static_cast<BoxCollider&>(c).size(), a) * 0.5f;
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // The margin is limited to a fifth of the thinnest half extent, so that thin boxes are
            // not mostly margin. Half extents (0.05, 1, 1) give 0.01, while a box of half extent
            // 0.5 keeps the usual 0.04, since a fifth of it would be 0.1.
            box->setMargin(std::min(0.04f, 0.2f * std::min(half.x, std::min(half.y, half.z))));
            // What `dims` holds depends on the kind: half extents for a box, the radius in x for a
            // sphere, the radius and half the straight segment for a capsule.
            s.dims = ToBt(half);
            s.shape = std::move(box);
            break;
        }
        case Collider::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis of the scale wins: radius 0.5
            // under scale (1, 3, 2) becomes 1.5.
            const float r = static_cast<SphereCollider&>(c).radius() * std::max(a.x, std::max(a.y, a.z));
            s.dims.setValue(r, 0, 0);
            s.capsuleAxis = 1;
            s.shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case Collider::Kind::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            const int axis = cap.direction();
            const float axial = a[axis];
            // The height follows the scale along the capsule's axis and the radius the larger of
            // the two scales across it. Radius 0.5 and height 2 along Y under scale (1, 2, 3) give
            // a radius of 1.5 and half a segment of 2 × 2 × 0.5 - 1.5 = 0.5.
            const float across = std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
            const float r = cap.radius() * across;
            const float halfSegment = std::max(0.f, cap.height() * axial * 0.5f - r);
            s.dims.setValue(r, halfSegment, 0);
            s.capsuleAxis = axis;
            // With practically no straight part left the capsule becomes a sphere. The segment in
            // `dims` is zeroed too, so that the numbers kept beside the shape describe the same
            // sphere.
            if (halfSegment < 1e-4f) {
                s.dims.setY(0);
                s.shape = std::make_unique<btSphereShape>(r);
            } else if (axis == 0) {
                // Bullet's capsule height is the straight part between the two hemisphere centres,
                // not the end-to-end height of the collider, hence twice the half segment.
                s.shape = std::make_unique<btCapsuleShapeX>(r, 2 * halfSegment);
            } else if (axis == 2) {
                s.shape = std::make_unique<btCapsuleShapeZ>(r, 2 * halfSegment);
            } else {
                s.shape = std::make_unique<btCapsuleShape>(r, 2 * halfSegment);
            }
            break;
        }
        case Collider::Kind::Mesh: {
            auto& mesh = static_cast<MeshCollider&>(c);
            // The vertex array built below stores pointers into `meshVertices` and `meshIndices`,
            // not copies. Both vectors belong to the state and must not be resized or freed while
            // the shape exists. The scale is baked into the vertices here.
            s.meshVertices.clear();
            s.meshVertices.reserve(mesh.vertices().size() * 3);
            for (const Vector3& v : mesh.vertices()) {
                const Vector3 w = Vector3::Scale(v, scale);
                s.meshVertices.insert(s.meshVertices.end(), {w.x, w.y, w.z});
            }
            s.meshIndices = mesh.indices();
            s.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(s.meshIndices.size() / 3), s.meshIndices.data(), 3 * int(sizeof(int)),
                static_cast<int>(mesh.vertices().size()), s.meshVertices.data(), 3 * int(sizeof(float)));
            // The shape refers to `meshArray` without owning it, so the array has to outlive the
            // shape. `true` asks for the compressed form of the bounding tree.
            s.shape = std::make_unique<btBvhTriangleMeshShape>(s.meshArray.get(), true);
            break;
        }
    }
    s.shape->setUserPointer(&s);
    s.shapeType = s.shape->getShapeType();
    return {};
}

const char* KindName(Collider::Kind k) {
    switch (k) {
        case Collider::Kind::Box: return "BoxCollider";
        case Collider::Kind::Sphere: return "SphereCollider";
        case Collider::Kind::Capsule: return "CapsuleCollider";
        case Collider::Kind::Mesh: return "MeshCollider";
    }
    return "Collider";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Registration

BodyState* PhysicsWorldImpl::FindBodyFor(const Collider& c) const {
    // Starts at the collider's own object and climbs. A Rigidbody that is not registered has no
    // state and is passed over, so with a disabled body on the parent and an enabled one on the
    // grandparent the grandparent's is found. Null means the collider is static.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        if (Rigidbody* rb = t->sceneObject().GetComponent<Rigidbody>())
            if (rb->state_) return rb->state_;
    }
    return nullptr;
}

// A static collider or a trigger has an object of its own whose pose is the answer. A solid
// collider on a body has none, and its pose is the body's pose, taken at the centre of mass, times
// the child pose. Identity is returned while it is in neither form.
btTransform PhysicsWorldImpl::WorldTransformOf(const ColliderState& s) const {
    if (s.object) return s.object->getWorldTransform();
    // A child index is set only while the body's compound holds the child, at `childPose`.
    if (s.body && s.childIndex >= 0) return s.body->body->getWorldTransform() * s.childPose;
    return btTransform::getIdentity();
}

// Needs `s.shape` to be built and any earlier object removed. A solid collider with a body becomes
// a child of that body's compound, and every other collider gets a Bullet object of its own. False
// is returned before anything is added to a world, so the caller can simply delete the state.
bool PhysicsWorldImpl::Attach(ColliderState& s) {
    Collider& c = *s.collider;
    BodyState* body = FindBodyFor(c);
    s.body = nullptr;
    s.childIndex = -1;
    s.trigger = c.isTrigger();
    if (!c.isTrigger() && body) {
        if (c.kind() == Collider::Kind::Mesh) {
            Log::Error(DescribeObject(c.sceneObject()) +
                       "MeshCollider refused: a triangle mesh can only be static, not part of a Rigidbody.");
            return false;
        }
        s.body = body;
        body->children.push_back(&s);
        RebuildBody(*body);
        return true;
    }
    // A trigger under a body remembers the body but is not one of its `children`: it adds nothing
    // to the centre of mass or the contacts, and follows its own transform. Code that needs all
    // the colliders of a body therefore has to search by `body`.
    s.body = body;
    const btTransform pose = PoseOf(c.transform(), s.scaledCenter);
    s.lastPosition = c.transform().position();
    s.lastRotation = c.transform().rotation();
    s.object = std::make_unique<btCollisionObject>();
    s.object->setCollisionShape(s.shape.get());
    s.object->setWorldTransform(pose);
    s.object->setInterpolationWorldTransform(pose);
    // The user index says what type the user pointer has. ColliderOf, LayersOf and the query
    // callbacks cast by it, so index and pointer must be set as a pair.
    s.object->setUserIndex(static_cast<int>(OwnerKind::Collider));
    s.object->setUserPointer(&s);
    s.object->setFriction(c.friction());
    s.object->setRestitution(c.bounciness());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    int group = Group::Static;
    if (c.isTrigger()) {
        // Without contact response Bullet still reports the overlap, which GatherEvents needs, but
        // pushes nothing apart. The kinematic flag marks a trigger that is expected to move with a
        // body.
        flags = (body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT) |
                btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = c.isQueryOnly() ? Group::QueryOnly : body ? Group::TriggerBody : Group::TriggerStatic;
        // A query-only shape is never stepped: it follows its transform when a query may hit it.
        s.object->setActivationState(c.isQueryOnly() ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
    }
    s.object->setCollisionFlags(flags);
    s.inQueryWorld = group == Group::QueryOnly;
    WorldOf(s).addCollisionObject(s.object.get(), group, MaskOf(group));
    if (s.inQueryWorld) {
        // `queryOnly` and `querySlots` run in parallel: index i must mean the same collider in
        // both. SyncQueryWorld goes from a slot to its state by index, and RemoveObject erases the
        // same position from each.
        queryOnly.push_back(&s);
        querySlots.push_back({s.transform, s.object.get(), 0, s.lastPosition, s.lastRotation, s.scaledCenter});
        // The transform reports its pose changes to this counter, which lets SyncQueryWorld return
        // after one comparison when no hit box has moved.
        s.collider->transform().SetPoseChangeCounter(&queryPoseChanges);
    } else {
        ownObjects.push_back(&s);
    }
    return true;
}

void PhysicsWorldImpl::RemoveObject(ColliderState& s) {
    // A solid collider on a body has no object of its own, so there is nothing to remove here.
    // Detach takes it out of the compound.
    if (!s.object) return;
    WorldOf(s).removeCollisionObject(s.object.get());
    if (s.inQueryWorld) {
        const auto at = std::find(queryOnly.begin(), queryOnly.end(), &s) - queryOnly.begin();
        queryOnly.erase(queryOnly.begin() + at);
        querySlots.erase(querySlots.begin() + at);
        // Several hit boxes can sit on one object and share its single counter, so the counter is
        // taken away with the last of them. The search has to follow the erase above, or it would
        // find the slot being removed.
        const bool shared = std::ranges::any_of(querySlots, [&](const QuerySlot& o) { return o.transform == s.transform; });
        if (!shared) s.collider->transform().SetPoseChangeCounter(nullptr);
    } else {
        std::erase(ownObjects, &s);
    }
    s.inQueryWorld = false;
    s.object.reset();
}

// Undoes Attach. A trigger is not found among the body's children, so the body is left as it is.
// Removing a solid child moves the centre of mass, so the compound is rebuilt and the indices of
// the remaining children are assigned again.
void PhysicsWorldImpl::Detach(ColliderState& s) {
    RemoveObject(s);
    if (BodyState* b = s.body) {
        s.body = nullptr;
        auto it = std::find(b->children.begin(), b->children.end(), &s);
        if (it != b->children.end()) {
            b->children.erase(it);
            s.childIndex = -1;
            RebuildBody(*b);
        }
    }
}

// Does nothing for a collider already registered. Bad sizes, a bad pose and a bad scale are
// refused before the world is touched, and Attach can still refuse a mesh on a body. A refused
// collider ends with a null `state_`, which makes a later Unregister return at once.
void PhysicsWorldImpl::Register(Collider& c) {
    if (c.state_) return;
    if (const char* why = c.Validate(); why && *why) {
        Log::Error(DescribeObject(c.sceneObject()) + KindName(c.kind()) + " refused: " + why + ".");
        return;
    }
    if (!PoseFinite(c.transform())) {
        Log::Error(DescribeObject(c.sceneObject()) + KindName(c.kind()) + " refused: its position or rotation is not finite.");
        return;
    }
    auto* s = new ColliderState;
    s->collider = &c;
    s->owner = &c.sceneObject();
    s->transform = &c.transform();
    s->id = c.instanceId();
    if (std::string why = BuildShape(c, *s); !why.empty()) {
        Log::Error(DescribeObject(c.sceneObject()) + KindName(c.kind()) + " refused: " + why + ".");
        delete s;
        return;
    }
    // Attaching can add a Bullet object or rebuild a body, so the resolved pairs are dropped first
    // and worked out again from the colliders afterwards. Each path from here on has to end in
    // ApplyIgnores.
    UnapplyIgnores();
    c.state_ = s;
    if (!Attach(*s)) {
        c.state_ = nullptr;
        delete s;
        ApplyIgnores();
        return;
    }
    colliders.push_back(s);
    ApplyIgnores();
}

void PhysicsWorldImpl::Unregister(Collider& c) {
    ColliderState* s = c.state_;
    if (!s) return;
    UnapplyIgnores();
    // The Bullet object and the body's child list both point at the state, so it is detached from
    // them before it is deleted.
    Detach(*s);
    colliders.erase(std::find(colliders.begin(), colliders.end(), s));
    c.state_ = nullptr;
    delete s;
    ApplyIgnores();
}

// Builds the body's shape, centre of mass and pose anew from its children and the current
// transforms. Called after any change to `children`. The body ends at its transform's pose, so a
// pose the simulation has not yet written back is lost.
void PhysicsWorldImpl::RebuildBody(BodyState& b) {
    Rigidbody& rb = *b.rigidbody;
    // Out of the world while its shape is replaced: the old compound is freed below before the new
    // one is set, and adding the body again is what computes its new bounds.
    if (b.body->getBroadphaseHandle()) world.removeRigidBody(b.body.get());
    const btTransform objectPose = PoseOf(rb.transform(), Vector3::zero());
    const btTransform invObject = objectPose.inverse();

    // Centre of mass: the mean of the solid colliders' centres, in the object's space.
    btVector3 com(0, 0, 0);
    std::vector<btTransform> locals;
    locals.reserve(b.children.size());
    for (ColliderState* s : b.children) {
        locals.push_back(invObject * PoseOf(s->collider->transform(), s->scaledCenter));
        com += locals.back().getOrigin();
    }
    // The centres count equally, whatever the size of each collider. Two children at local x = 0
    // and x = 2 give a centre of mass at x = 1, child poses at -1 and +1, and, for an object at x
    // = 10, a Bullet body at x = 11.
    if (!b.children.empty()) com /= btScalar(b.children.size());
    b.com = FromBt(com);

    b.compound.reset();
    if (b.children.empty()) {
        // Bullet requires a shape on every body, so one without solid colliders gets the empty
        // shape kept in its own state.
        b.body->setCollisionShape(&b.empty);
    } else {
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
        const btTransform toCom(btQuaternion::getIdentity(), -com);
        for (std::size_t i = 0; i < b.children.size(); ++i) {
            b.children[i]->childPose = toCom * locals[i];
            // The compound refers to the child's shape without owning it, so a collider has to
            // leave `children` before its state is deleted. Its position in the compound equals
            // its position in `children`, and ColliderOf relies on that to turn a contact's child
            // index into a collider.
            b.compound->addChildShape(b.children[i]->childPose, b.children[i]->shape.get());
            b.children[i]->childIndex = static_cast<int>(i);
        }
        b.body->setCollisionShape(b.compound.get());
    }
    const btTransform pose = objectPose * btTransform(btQuaternion::getIdentity(), com);
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    // Records the pose just given to Bullet. Otherwise the next sync would take it for a move by
    // the game and set it again.
    b.lastPosition = rb.transform().position();
    b.lastRotation = rb.transform().rotation();
    AddBodyToWorld(b);
    // Joint frames are measured from the centre of mass, which may just have moved, so the joints
    // are made again with the new one.
    RebuildJointsOf(b);
}

void PhysicsWorldImpl::AddBodyToWorld(BodyState& b) {
    Rigidbody& rb = *b.rigidbody;
    btRigidBody& body = *b.body;
    // Every change of kinematic state, children or membership passes here (RebuildBody), or removes the body.
    b.kinematic = rb.isKinematic();
    bodyListsStale = true;
    // Group and mask are fixed when a body is added, so switching between kinematic and dynamic
    // means taking it out and adding it again.
    if (body.getBroadphaseHandle()) world.removeRigidBody(&body);

    // A body has one friction and one bounciness for all its shapes, so its children are averaged:
    // frictions of 0.6 and 0.2 give 0.4. The starting values serve a body without children and
    // avoid a division by zero.
    float friction = 0.6f, restitution = 0;
    if (!b.children.empty()) {
        friction = restitution = 0;
        for (ColliderState* s : b.children) {
            friction += s->collider->friction();
            restitution += s->collider->bounciness();
        }
        friction /= float(b.children.size());
        restitution /= float(b.children.size());
    }
    body.setFriction(friction);
    body.setRestitution(restitution);

    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    int group;
    if (rb.isKinematic()) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setMassProps(0, btVector3(0, 0, 0));
        // With no solid collider (an animated bone whose hit box is a query-only trigger) there is nothing
        // to step: it sleeps, and is not even brought to its transform, until a joint or a collider needs it.
        body.forceActivationState(b.children.empty() ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        group = Group::Kinematic;
    } else {
        btVector3 inertia(0, 0, 0);
        // The empty shape has no volume to take an inertia from. A tenth of the mass per axis
        // stands in for it, 1 for a body of 10 kg, because Bullet treats zero inertia as a body
        // that cannot be turned.
        if (b.compound) b.compound->calculateLocalInertia(rb.mass(), inertia);
        else inertia.setValue(rb.mass() * 0.1f, rb.mass() * 0.1f, rb.mass() * 0.1f);
        body.setMassProps(rb.mass(), inertia);
        // Bullet does not leave these two states through an ordinary activation, so a body that
        // was kinematic has to be forced out of them. Otherwise it could never fall asleep once
        // dynamic.
        if (body.getActivationState() == DISABLE_DEACTIVATION || body.getActivationState() == DISABLE_SIMULATION)
            body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
        group = Group::Dynamic;
    }
    // Written after setMassProps, which marks a body of zero mass as static by itself. The flags
    // worked out above replace that, so a kinematic body is not also flagged static.
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    // addRigidBody hands the world's gravity to a dynamic body unless this flag is set, so the
    // flag has to be right before the body is added below.
    if (rb.useGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    // Bullet multiplies the velocity by (1 - damping)^dt each step, so this damping makes it fall
    // as exp(-drag × dt) whatever the step length. A drag of 1 gives a damping of about 0.632 and
    // leaves about 37% of the speed after a second.
    body.setDamping(1 - std::exp(-rb.drag()), 1 - std::exp(-rb.angularDrag()));
    body.setAngularFactor(rb.freezeRotation() ? 0.f : 1.f);
    // A kinematic body with no solid collider has no shape to touch anything with.
    world.addRigidBody(&body, group, rb.isKinematic() && b.children.empty() ? 0 : MaskOf(group));
    if (!rb.useGravity()) body.setGravity(btVector3(0, 0, 0));
    // Whether a joint belongs in the world depends on one of its bodies being able to move, and
    // that may have changed with the kinematic state.
    for (JointState* js : joints)
        if (js->a == &b || js->b == &b) UpdateJointEnabled(*js);
}

void PhysicsWorldImpl::Register(Rigidbody& rb) {
    if (rb.state_) return;
    if (!PoseFinite(rb.transform())) {
        Log::Error(DescribeObject(rb.sceneObject()) + "Rigidbody refused: its position or rotation is not finite.");
        return;
    }
    UnapplyIgnores();
    auto* b = new BodyState;
    b->rigidbody = &rb;
    b->transform = &rb.transform();
    b->id = rb.instanceId();
    // Counts the ancestors, to keep `bodies` sorted with parents before children. PostStepBodies
    // writes world poses in that order: a child written first would be carried along when its
    // parent is moved after it.
    for (const Transform* t = rb.transform().parent(); t; t = t->parent()) ++b->depth;
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass(), nullptr, &b->empty);
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setUserIndex(static_cast<int>(OwnerKind::Body));
    b->body->setUserPointer(b);
    // Set before the search below, because FindBodyFor passes over a Rigidbody that has no state.
    rb.state_ = b;
    bodies.insert(std::upper_bound(bodies.begin(), bodies.end(), b,
                                   [](const BodyState* x, const BodyState* y) { return x->depth < y->depth; }),
                  b);

    // Colliders whose nearest body is now this one move over to it.
    std::vector<ColliderState*> moving;
    // Finds the colliders that were static or belonged to a body higher up and now have this one
    // as their nearest. They are gathered first and moved afterwards, so the search sees every
    // collider in its old place.
    for (ColliderState* s : colliders)
        if (FindBodyFor(*s->collider) == b) moving.push_back(s);
    std::vector<ColliderState*> refused;
    for (ColliderState* s : moving) {
        Detach(*s);
        // Solid shapes go straight into `children`, so the new body is built once after the loop
        // and not once per collider, as Attach would do. Triggers and meshes go through Attach,
        // which gives the first a new object and refuses a mesh that is solid.
        if (!s->collider->isTrigger() && s->collider->kind() != Collider::Kind::Mesh) {
            s->body = b;
            b->children.push_back(s);
        } else if (!Attach(*s)) {
            refused.push_back(s);
        }
    }
    // A static mesh that has just come under a body is no longer allowed. Attach has logged it,
    // and here it leaves the world like a collider refused at registration.
    for (ColliderState* s : refused) {
        colliders.erase(std::find(colliders.begin(), colliders.end(), s));
        s->collider->state_ = nullptr;
        delete s;
    }
    RebuildBody(*b);
    // Velocities kept while there was no Bullet body are applied once it exists. A kinematic body
    // does not take them, and they are cleared in both cases so that they cannot turn up later.
    if (rb.pendingVelocity_ != Vector3::zero() && !rb.isKinematic()) b->body->setLinearVelocity(ToBt(rb.pendingVelocity_));
    if (rb.pendingAngular_ != Vector3::zero() && !rb.isKinematic()) b->body->setAngularVelocity(ToBt(rb.pendingAngular_));
    rb.pendingVelocity_ = rb.pendingAngular_ = Vector3::zero();

    // Joints waiting for this body.
    std::vector<CharacterJoint*> waiting;
    // Swapped out first because CreateJoint puts a joint back into `pendingJoints` when its other
    // body is still absent, which would change the list during the loop.
    waiting.swap(pendingJoints);
    for (CharacterJoint* j : waiting) CreateJoint(*j);
    ApplyIgnores();
}

void PhysicsWorldImpl::Unregister(Rigidbody& rb) {
    BodyState* b = rb.state_;
    if (!b) return;
    UnapplyIgnores();
    // Runs backwards because DestroyJoint erases from `joints`. The joints are kept as pending, so
    // they come back when this body registers again.
    for (std::size_t i = joints.size(); i-- > 0;) {
        JointState* js = joints[i];
        if (js->a == b || js->b == b) DestroyJoint(js, true);
    }
    // Kept so that a body disabled and enabled again goes on at the speed it had, through
    // Register.
    rb.pendingVelocity_ = FromBt(b->body->getLinearVelocity());
    std::vector<ColliderState*> moving;
    // Searched by `body` and not through `children`, so that the body's triggers are moved as
    // well.
    for (ColliderState* s : colliders)
        if (s->body == b) moving.push_back(s);
    for (ColliderState* s : moving) {
        // RemoveObject and not Detach, which would rebuild the body once for each collider while
        // it is being taken apart.
        RemoveObject(*s);
        s->body = nullptr;
        s->childIndex = -1;
    }
    b->children.clear();
    world.removeRigidBody(b->body.get());
    bodies.erase(std::find(bodies.begin(), bodies.end(), b));
    bodyListsStale = true;
    // Cleared before the colliders are attached again, so that FindBodyFor skips this Rigidbody
    // and finds the next body up, or none.
    rb.state_ = nullptr;
    delete b;
    for (ColliderState* s : moving) {
        if (!Attach(*s)) {
            colliders.erase(std::find(colliders.begin(), colliders.end(), s));
            s->collider->state_ = nullptr;
            delete s;
        }
    }
    ApplyIgnores();
}

// Mass, drag, gravity and kinematic changes leave the shape and centre of mass alone, so the body
// is added again without a rebuild and its joints keep their frames.
void PhysicsWorldImpl::BodyPropertiesChanged(Rigidbody& rb) {
    if (rb.state_) AddBodyToWorld(*rb.state_);
}

// ---------------------------------------------------------------------------------------------------------
// Ignored pairs

btCollisionObject* PhysicsWorldImpl::ObjectOf(const Collider& c) const {
    // A solid collider on a body is represented by the body's single Bullet object, so an ignored
    // pair naming it covers the whole body. Null while the collider is not registered.
    const ColliderState* s = c.state_;
    if (!s) return nullptr;
    if (s->object) return s->object.get();
    return s->body ? s->body->body.get() : nullptr;
}

// The applied pairs are raw addresses of Bullet objects. They are cleared before objects are
// destroyed or replaced, since a new object at an old address would otherwise inherit its ignores.
void PhysicsWorldImpl::UnapplyIgnores() { appliedIgnores.clear(); }

// Turns the pairs of colliders the game named into pairs of Bullet objects. `ignores` is the
// lasting list, from which only pairs with a vanished collider are dropped, and `appliedIgnores`
// is worked out from it again each time.
void PhysicsWorldImpl::ApplyIgnores() {
    appliedIgnores.clear();
    std::erase_if(ignores, [](const IgnorePair& p) { return !p.a || !p.b; });
    for (const IgnorePair& p : ignores) {
        btCollisionObject* a = ObjectOf(*p.a);
        btCollisionObject* b = ObjectOf(*p.b);
        // A pair with an unregistered side stays in `ignores` and is tried again at the next
        // change. Two colliders on one body share an object and cannot touch each other anyway.
        if (!a || !b || a == b) continue;
        appliedIgnores.emplace_back(a, b);
        // The filter is asked only when a pair is about to form. Pairs that formed while the list
        // was empty, or before the game asked, have to be removed by hand. Hit boxes are left out
        // because their proxies belong to another broadphase.
        if (a->getBroadphaseHandle() && b->getBroadphaseHandle() && !StateOf(*p.a)->inQueryWorld && !StateOf(*p.b)->inQueryWorld)
            world.getPairCache()->removeOverlappingPair(a->getBroadphaseHandle(), b->getBroadphaseHandle(), &dispatcher);
    }
}

// One bit per layer, joined over all children of a body: colliders on layers 3 and 8 give 8 + 256
// = 264. The layer is masked to 0–31 so that the shift stays defined.
std::uint32_t PhysicsWorldImpl::LayersOf(const btCollisionObject* object) const {
    auto bit = [](const ColliderState* s) {
        return s && s->collider ? std::uint32_t{1} << (s->collider->sceneObject().layer() & 31) : 0u;
    };
    switch (static_cast<OwnerKind>(object->getUserIndex())) {
        case OwnerKind::Collider: return bit(static_cast<const ColliderState*>(object->getUserPointer()));
        case OwnerKind::Body: {
            std::uint32_t layers = 0;
            for (const ColliderState* child : static_cast<const BodyState*>(object->getUserPointer())->children)
                layers |= bit(child);
            return layers;
        }
        default: return 0;
    }
}

bool PhysicsWorldImpl::LayersIgnored(const btCollisionObject* a, const btCollisionObject* b) const {
    return LayerSetsIgnored(LayersOf(a), LayersOf(b), ignoredLayers);
}

void PhysicsWorldImpl::DropIgnoredLayerPairs() {
    btOverlappingPairCache* cache = world.getPairCache();
    // Removing a pair rearranges the cache's array, so the pairs are collected first and removed
    // in a second pass. This deals with existing pairs, as the filter is asked about new ones
    // only.
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> dropped;
    const btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
        if (LayersIgnored(static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject),
                          static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject)))
            dropped.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
    for (auto [p0, p1] : dropped) cache->removeOverlappingPair(p0, p1, &dispatcher);
}

// ---------------------------------------------------------------------------------------------------------
// Joints

namespace {

btScalar Radians(float degrees) { return btScalar(degrees * Mathf::Deg2Rad); }

// Builds a right-handed frame whose columns are the twist axis, the swing axis made perpendicular
// to it, and their cross product. Axis X with swing Y gives the identity. A zero axis falls back
// to X, so the result is a rotation for any finite input.
btMatrix3x3 JointBasis(Vector3 axis, Vector3 swing) {
    btVector3 x = ToBt(axis);
    if (x.length2() < 1e-8f) x.setValue(1, 0, 0);
    x.normalize();
    btVector3 y = ToBt(swing);
    btVector3 z = x.cross(y);
    if (z.length2() < 1e-8f) {
        // The swing axis is zero or parallel to the twist axis and gives no plane. X serves in its
        // place unless the twist axis lies close to X, in which case Y does, so the cross product
        // is well away from zero.
        btVector3 other = std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
        z = x.cross(other);
    }
    z.normalize();
    y = z.cross(x);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// Takes the scale out of an anchor again. A component with zero scale is returned undivided.
Vector3 SafeDivide(Vector3 v, Vector3 s) {
    return {s.x != 0 ? v.x / s.x : v.x, s.y != 0 ? v.y / s.y : v.y, s.z != 0 ? v.z / s.z : v.z};
}

}  // namespace

// Makes the Bullet constraint, or parks the joint in `pendingJoints` until the bodies it names are
// registered. Without a connected body it is fixed to the world. Both body poses must be current
// here, because the frames are derived from them.
void PhysicsWorldImpl::CreateJoint(CharacterJoint& j) {
    Rigidbody* own = j.sceneObject().GetComponent<Rigidbody>();
    BodyState* a = own ? own->state_ : nullptr;
    BodyState* b = j.connectedBody_ ? j.connectedBody_->state_ : nullptr;
    if (!a || (j.connectedBody_ && !b)) {
        if (std::find(pendingJoints.begin(), pendingJoints.end(), &j) == pendingJoints.end()) pendingJoints.push_back(&j);
        return;
    }
    if (a == b) {
        Log::Error(DescribeObject(j.sceneObject()) + "CharacterJoint refused: it is connected to its own body.");
        return;
    }
    auto* js = new JointState;
    js->joint = &j;
    js->a = a;
    js->b = b;
    // A kinematic body without colliders or live joints is not followed during steps, so its
    // Bullet pose may be old. It is brought up to date before the frames are measured.
    for (BodyState* side : {a, b})
        if (side && side->rigidbody->isKinematic()) SyncKinematic(*side);

    const Transform& ta = own->transform();
    const Vector3 scaleA = ta.lossyScale();
    const btTransform bodyA = a->body->getWorldTransform();
    // Bullet measures from the centre of mass and the game from the object's origin. Anchor (0, 1,
    // 0) at scale 2 with the centre of mass at (0, 0.5, 0) becomes (0, 1.5, 0).
    const btTransform local(JointBasis(j.axis_, j.swingAxis_), ToBt(Vector3::Scale(j.anchor_, scaleA) - a->com));
    js->frameA = local;
    const btTransform worldFrame = bodyA * local;
    if (b) {
        const btTransform bodyB = b->body->getWorldTransform();
        const Vector3 scaleB = j.connectedBody_->transform().lossyScale();
        // The second frame is placed where the first one is now, so the joint starts without any
        // error to pull out. The anchor found is written back in the connected object's own units,
        // undoing centre of mass and scale.
        if (j.autoConfigure_) {
            js->frameB = bodyB.inverse() * worldFrame;
            j.connectedAnchor_ = SafeDivide(FromBt(js->frameB.getOrigin()) + b->com, scaleB);
        } else {
            // Only the position comes from the given anchor. The orientation is still taken from
            // the current poses, so the angle between the bodies at this moment is the zero from
            // which the limits are measured.
            js->frameB.setBasis(bodyB.getBasis().transpose() * worldFrame.getBasis());
            js->frameB.setOrigin(ToBt(Vector3::Scale(j.connectedAnchor_, scaleB) - b->com));
        }
    } else {
        // Bullet's fixed body stands at the identity, so its frame is simply the world frame.
        js->frameB = worldFrame;
        if (j.autoConfigure_) j.connectedAnchor_ = FromBt(worldFrame.getOrigin());
        else js->frameB.setOrigin(ToBt(j.connectedAnchor_));
    }
    js->middleIsZ = j.swing2_.limit < j.swing1_.limit;
    btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
    js->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*a->body, rbB, js->frameA, js->frameB,
                                                                      js->middleIsZ ? RO_XZY : RO_XYZ);
    // Equal lower and upper limits lock the three linear axes, so the anchors are held together
    // and only rotation is left free within its limits.
    for (int i = 0; i < 3; ++i) js->constraint->setLimit(i, 0, 0);
    // Limits push back firmly rather than sagging under the weight of the bones below.
    for (int i = 3; i < 6; ++i) js->constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
    ApplyJointLimits(*js);
    UpdateJointEnabled(*js);
    a->body->activate(true);
    if (b) b->body->activate(true);
    j.state_ = js;
    joints.push_back(js);
}

void PhysicsWorldImpl::UpdateJointEnabled(JointState& js) {
    // Between two bodies that cannot move a joint has nothing to solve (and nothing to divide by).
    const bool aMoves = !js.a->rigidbody->isKinematic();
    // A null `b` is the world and counts as immovable.
    const bool bMoves = js.b && !js.b->rigidbody->isKinematic();
    SetJointInWorld(js, aMoves || bMoves);
}

void PhysicsWorldImpl::SetJointInWorld(JointState& js, bool inWorld) {
    // Returning when nothing changes keeps the counts right, as this is called again whenever a
    // body is added. `liveJoints` decides whether a kinematic body without colliders is followed,
    // which is why the body lists become stale.
    if (inWorld == js.inWorld) return;
    js.inWorld = inWorld;
    const int change = inWorld ? 1 : -1;
    js.a->liveJoints += change;
    if (js.b) js.b->liveJoints += change;
    bodyListsStale = true;
    // `true` stops the two joined bodies from colliding with each other, which would fight the
    // joint where neighbouring shapes overlap.
    if (inWorld) world.addConstraint(js.constraint.get(), true);
    else world.removeConstraint(js.constraint.get());
}

void PhysicsWorldImpl::ApplyJointLimits(JointState& js) {
    const CharacterJoint& j = *js.joint;
    const bool middleIsZ = j.swing2_.limit < j.swing1_.limit;
    if (middleIsZ != js.middleIsZ) {
        js.middleIsZ = middleIsZ;
        js.constraint->setRotationOrder(middleIsZ ? RO_XZY : RO_XYZ);
    }
    // The middle axis of an Euler decomposition cannot pass 90 degrees.
    const float s1 = std::clamp(j.swing1_.limit, 0.f, middleIsZ ? 177.f : 85.f);
    const float s2 = std::clamp(j.swing2_.limit, 0.f, middleIsZ ? 85.f : 177.f);
    const float low = std::clamp(j.lowTwist_.limit, -177.f, 177.f);
    // Kept at or above `low`, because Bullet reads a lower limit above the upper one as a free
    // axis. A low of 20 with a high of -10 locks the twist at 20.
    const float high = std::clamp(j.highTwist_.limit, low, 177.f);
    js.constraint->setLimit(3, Radians(low), Radians(high));
    js.constraint->setLimit(4, -Radians(s1), Radians(s1));
    js.constraint->setLimit(5, -Radians(s2), Radians(s2));
    // Bullet has one bounce per axis and the game one per end of the twist, so the larger is used
    // for both ends.
    js.constraint->setBounce(3, std::clamp(std::max(j.lowTwist_.bounciness, j.highTwist_.bounciness), 0.f, 1.f));
    js.constraint->setBounce(4, std::clamp(j.swing1_.bounciness, 0.f, 1.f));
    js.constraint->setBounce(5, std::clamp(j.swing2_.bounciness, 0.f, 1.f));
}

// Takes the constraint out of the world before freeing it, which also corrects the joint counts of
// its bodies. With `keepPending` the component waits in `pendingJoints` for its body to return.
void PhysicsWorldImpl::DestroyJoint(JointState* js, bool keepPending) {
    SetJointInWorld(*js, false);
    joints.erase(std::find(joints.begin(), joints.end(), js));
    js->joint->state_ = nullptr;
    if (keepPending) pendingJoints.push_back(js->joint);
    delete js;
}

// All joints are destroyed before any is created again, as CreateJoint adds to the list being
// searched. The new frames are taken from the current poses.
void PhysicsWorldImpl::RebuildJointsOf(BodyState& b) {
    std::vector<CharacterJoint*> affected;
    for (std::size_t i = joints.size(); i-- > 0;) {
        JointState* js = joints[i];
        if (js->a == &b || js->b == &b) {
            affected.push_back(js->joint);
            DestroyJoint(js, false);
        }
    }
    for (CharacterJoint* j : affected) CreateJoint(*j);
}

void PhysicsWorldImpl::Register(CharacterJoint& j) {
    if (j.state_) return;
    CreateJoint(j);
}

void PhysicsWorldImpl::Unregister(CharacterJoint& j) {
    // A joint can be waiting for a body and not be live, so it is looked for in both places.
    std::erase(pendingJoints, &j);
    if (j.state_) DestroyJoint(j.state_, false);
}

void PhysicsWorldImpl::JointLimitsChanged(CharacterJoint& j) {
    if (!j.state_) return;
    JointState& js = *j.state_;
    ApplyJointLimits(js);
    if (!j.autoConfigure_) {
        if (js.b) {
            const Vector3 scaleB = j.connectedBody_->transform().lossyScale();
            js.frameB.setOrigin(ToBt(Vector3::Scale(j.connectedAnchor_, scaleB) - js.b->com));
        } else {
            js.frameB.setOrigin(ToBt(j.connectedAnchor_));
        }
        js.constraint->setFrames(js.frameA, js.frameB);
    }
    // A sleeping body is not solved, so without waking it the new limits would have no effect
    // until something else disturbed it.
    js.a->body->activate(true);
    if (js.b) js.b->body->activate(true);
}

// ---------------------------------------------------------------------------------------------------------
// Stepping

void PhysicsWorldImpl::Step(float dt) {
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // Goes first: besides moving statics and kinematic bodies it refreshes `dynamicBodies`, which
    // the loops before and after the simulation run over.
    SyncStatic();
    PreStepBodies();
    // Zero sub-steps make Bullet advance once by exactly `dt`, with no accumulated time and no
    // interpolation between steps.
    world.stepSimulation(dt, 0, dt);
    PostStepBodies();
    // Events are copied out completely before any is delivered. A handler may remove colliders or
    // bodies, which would pull Bullet's contact manifolds away from under the gathering loop.
    GatherEvents();
    DispatchEvents();
}

// Splits `bodies` into those the solver moves and the kinematic ones worth following, keeping the
// parents-first order. It costs nothing until a body, its kinematic state, its children or its
// joints have changed.
void PhysicsWorldImpl::RefreshBodyLists() {
    if (!bodyListsStale) return;
    bodyListsStale = false;
    dynamicBodies.clear();
    followedKinematic.clear();
    for (BodyState* b : bodies) {
        if (!b->kinematic) dynamicBodies.push_back(b);
        else if (!b->children.empty() || b->liveJoints > 0) followedKinematic.push_back(b);
    }
}

namespace {

// Asks for every line of a Bullet object: it starts anywhere in its first line, so that its last bytes
// (the revision a new pose counts) may lie one line beyond its size.
void PrefetchForWrite(const btCollisionObject* object) {
    // Rounds down to the start of a 64-byte line, since an object need not start on one. An object
    // of 100 bytes at offset 48 covers offsets 48 to 147 and so touches three lines, not two.
    const auto first = reinterpret_cast<std::uintptr_t>(object) & ~std::uintptr_t{63};
    const auto last = reinterpret_cast<std::uintptr_t>(object) + sizeof(btCollisionObject) - 1;
    for (std::uintptr_t line = first; line <= last; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
}

// Asks for what syncing a collider reads and writes: what reading the transform's world pose reads, and
// the whole Bullet object (its transform and the revision setting it counts are written; its shape and
// broadphase handle, read for the new bounds, lie between).
void PrefetchSync(const Transform* transform, const btCollisionObject* object) {
    transform->PrefetchPose();
    if (object) PrefetchForWrite(object);
}

// Asks for what updating an object's bounds reads besides the object: its shape and its broadphase proxy.
void PrefetchBoundsUpdate(const btCollisionObject& object) {
    const auto* shape = reinterpret_cast<const char*>(object.getCollisionShape());
    const auto* proxy = reinterpret_cast<const char*>(object.getBroadphaseHandle());
    __builtin_prefetch(shape);
    __builtin_prefetch(shape + 64);
    __builtin_prefetch(proxy);
    __builtin_prefetch(proxy + sizeof(btDbvtProxy) - 1);
}

enum class PoseChange { None, Moved, NotFinite };

// Whether `t` has a finite pose other than the one `state` last took; takes it when so. A transform whose
// version is the one last seen is skipped without computing its world pose.
template <class State>
PoseChange TakeNewPose(State& state, const Transform& t) {
    if (t.poseVersion() == state.lastVersion) return PoseChange::None;
    // Stored before the pose is judged, so a pose that is not finite is computed and refused once,
    // not on every sync until it changes.
    state.lastVersion = t.poseVersion();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    // A new version does not have to mean a new pose: RebuildBody records the pose it sets but not
    // the version. Comparing the values avoids a needless move and, for a dynamic body, a needless
    // wake-up.
    if (p == state.lastPosition && q == state.lastRotation) return PoseChange::None;
    // The last good pose is kept when the new one is refused. NaN compares unequal to everything,
    // so a bad pose gets past the comparison above and is caught here.
    if (!p.IsFinite() || !q.IsFinite()) return PoseChange::NotFinite;
    state.lastPosition = p;
    state.lastRotation = q;
    return PoseChange::Moved;
}

// A transform that is not finite is reported once and left behind. The owner is only looked at then: a
// sync over hundreds of colliders should not touch their components.
template <class State>
void ReportNotFinite(State& state, const Component& owner, const char* kind) {
    if (!state.badPoseLogged)
        Log::Error(DescribeObject(owner.sceneObject()) + kind + " kept at its last position: its transform is not finite.");
    state.badPoseLogged = true;
}

template <class State>
bool TakeNewPose(State& state, const Transform& t, const Component& owner, const char* kind) {
    switch (TakeNewPose(state, t)) {
        case PoseChange::None: return false;
        case PoseChange::NotFinite: ReportNotFinite(state, owner, kind); return false;
        case PoseChange::Moved: return true;
    }
    return false;
}

}  // namespace

void PhysicsWorldImpl::SyncKinematic(BodyState& b) {
    if (!TakeNewPose(b, *b.transform, *b.rigidbody, "Rigidbody")) return;
    // Only the world transform is written. Bullet derives a kinematic body's velocity from its
    // distance to the interpolation transform, and that velocity is what carries and pushes the
    // bodies it touches. Setting both, as for a teleport, would make it seem at rest.
    b.body->setWorldTransform(PoseOf(*b.transform, b.com));
    if (!b.children.empty()) world.updateSingleAabb(b.body.get());
}

void PhysicsWorldImpl::SyncObject(ColliderState& s) {
    // `s` must have an object of its own, which holds for the members of `ownObjects`. The bounds
    // are updated by hand because the world is told not to refresh those of objects at rest.
    if (!TakeNewPose(s, *s.transform, *s.collider, "Collider")) return;
    s.object->setWorldTransform(PoseOf(*s.transform, s.scaledCenter));
    WorldOf(s).updateSingleAabb(s.object.get());
}

void PhysicsWorldImpl::SyncColliders(const std::vector<ColliderState*>& states) {
    // Hundreds of states, transforms and Bullet objects spread over the heap: each is asked for a few
    // colliders ahead of its turn, so that the loop does not wait on memory one object at a time.
    constexpr std::size_t StateAhead = 8, PoseAhead = 4;
    const std::size_t n = states.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The state is asked for first and its transform and object four turns later, because
        // their addresses have to be read out of the state.
        if (i + StateAhead < n) __builtin_prefetch(states[i + StateAhead]);
        if (i + PoseAhead < n) {
            const ColliderState& ahead = *states[i + PoseAhead];
            PrefetchSync(ahead.transform, ahead.object.get());
        }
        SyncObject(*states[i]);
    }
}

void PhysicsWorldImpl::SyncStatic() {
    // Only what moved since the last step reaches Bullet: a transform whose pose version is the one last
    // seen is skipped without computing its world pose.
    SyncColliders(ownObjects);
    // A kinematic body with neither a collider nor a joint that moves touches nothing: it is left where it
    // was until it needs its pose (CreateJoint, RebuildBody).
    RefreshBodyLists();
    // As SyncColliders: each body's state, transform and Bullet body is asked for ahead of its turn.
    constexpr std::size_t StateAhead = 8, PoseAhead = 4;
    const std::size_t n = followedKinematic.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + StateAhead < n) {
            const auto* state = reinterpret_cast<const char*>(followedKinematic[i + StateAhead]);
            __builtin_prefetch(state);
            __builtin_prefetch(state + 64);
        }
        if (i + PoseAhead < n) {
            const BodyState& ahead = *followedKinematic[i + PoseAhead];
            PrefetchSync(ahead.transform, ahead.body.get());
        }
        SyncKinematic(*followedKinematic[i]);
    }
}

void PhysicsWorldImpl::SyncQueryWorld() {
    // Each query that includes triggers calls this, so the usual case of no movement has to cost
    // one comparison. Hit boxes moved several times between two queries are synced once.
    if (queryPoseChanges == queryPoseChangesSynced) return;
    queryPoseChangesSynced = queryPoseChanges;
    // In batches: the slots of a batch first take their poses and write them to their objects, with no
    // call in between, so that their loads and their arithmetic (a divide each) overlap; then the moved
    // objects' bounds are updated, each a long call past which no slot's work would overlap. The slots
    // stream in order; the transforms and Bullet objects they point to are spread over the heap and are
    // asked for a few colliders ahead of their turn, and what a bounds update reads (shape, proxy, tree
    // leaf) is asked for before the update runs.
    constexpr std::size_t Batch = 16, Ahead = 8;
    std::array<btCollisionObject*, Batch> moved;
    const std::size_t n = querySlots.size();
    for (std::size_t start = 0; start < n; start += Batch) {
        const std::size_t end = std::min(n, start + Batch);
        std::size_t count = 0;
        for (std::size_t i = start; i < end; ++i) {
            if (i + Ahead < n) {
                const QuerySlot& ahead = querySlots[i + Ahead];
                PrefetchSync(ahead.transform, ahead.object);
            }
            QuerySlot& slot = querySlots[i];
            switch (TakeNewPose(slot, *slot.transform)) {
                case PoseChange::None: continue;
                // `continue` goes on to the next slot, while the `break` below only leaves the
                // switch and lets a moved slot reach the write.
                case PoseChange::NotFinite: ReportNotFinite(*queryOnly[i], *queryOnly[i]->collider, "Collider"); continue;
                case PoseChange::Moved: break;
            }
            slot.object->setWorldTransform(PoseAt(slot.lastPosition, slot.lastRotation, slot.scaledCenter));
            moved[count++] = slot.object;
            PrefetchBoundsUpdate(*slot.object);
        }
        for (std::size_t k = 0; k < count; ++k) {
            // The query broadphase is a btDbvtBroadphase: its proxies are btDbvtProxy, each with a leaf.
            if (k + 2 < count) __builtin_prefetch(static_cast<const btDbvtProxy*>(moved[k + 2]->getBroadphaseHandle())->leaf);
            queryWorld.updateSingleAabb(moved[k]);
        }
    }
}

void PhysicsWorldImpl::PreStepBodies() {
    // Works because PostStepBodies records each pose it writes: what differs here was moved by the
    // game, not by the last step. Setting both transforms makes it a jump, and the body keeps the
    // velocity it had.
    for (BodyState* b : dynamicBodies) {
        if (!TakeNewPose(*b, *b->transform, *b->rigidbody, "Rigidbody")) continue;
        // Moved by the game since the last step: the body follows.
        const btTransform pose = PoseOf(*b->transform, b->com);
        b->body->setWorldTransform(pose);
        b->body->setInterpolationWorldTransform(pose);
        b->body->activate(true);
    }
}

void PhysicsWorldImpl::PostStepBodies() {
    for (BodyState* b : dynamicBodies) {
        // A sleeping body has not moved, so its transform is left alone and its version does not
        // change.
        if (!b->body->isActive()) continue;
        // Steps back from the centre of mass to the object's origin: a body at x = 11 whose centre
        // of mass lies at local x = 1 puts an unrotated object at x = 10.
        const btTransform pose = b->body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-b->com));
        if (!Finite(pose)) continue;
        Transform& t = b->rigidbody->transform();
        t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        // Read back from the transform and not taken from `pose`, because going through a parent's
        // space may round the values and TakeNewPose compares exactly. A difference in the last
        // digit would look like a move by the game and keep the body awake.
        b->lastPosition = t.position();
        b->lastRotation = t.rotation();
        b->lastVersion = t.poseVersion();
    }
}

// For a collider's own object the index is ignored, since for a mesh it names a triangle. For a
// body it picks the child. Without a usable index a body with one child is still unambiguous, and
// one with several gives null.
ColliderState* PhysicsWorldImpl::ColliderOf(const btCollisionObject* object, int childIndex) const {
    switch (static_cast<OwnerKind>(object->getUserIndex())) {
        case OwnerKind::Collider: return static_cast<ColliderState*>(object->getUserPointer());
        case OwnerKind::Body: {
            auto* b = static_cast<BodyState*>(object->getUserPointer());
            if (childIndex >= 0 && childIndex < int(b->children.size())) return b->children[childIndex];
            return b->children.size() == 1 ? b->children[0] : nullptr;
        }
        default: return nullptr;
    }
}

void PhysicsWorldImpl::GatherEvents() {
    pairs.clear();
    events.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            ColliderState* a = ColliderOf(o0, pt.m_index0);
            ColliderState* b = ColliderOf(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            const bool trigger = a->collider->isTrigger() || b->collider->isTrigger();
            // A trigger is announced only when at least one side belongs to a body.
            if (trigger && !a->body && !b->body) continue;
            // Ordered by id so that a pair has one key whichever side Bullet lists first: ids 9
            // and 4 give (4, 9) both ways.
            const auto key = std::minmax(a->id, b->id);
            const ContactPair k{key.first, key.second};
            // A pair already touching stays so until its points separate for good, so resting contacts
            // that hover around zero do not announce themselves again and again.
            const bool wasTouching = lastPairs.contains(k);
            // Starting to touch is judged more strictly than staying in touch. A gap of 0.01 m
            // starts no contact, but keeps an existing one going while the manifold's breaking
            // threshold is larger than that. A new trigger pair has to overlap, with a distance
            // below zero.
            const btScalar limit = wasTouching ? manifold->getContactBreakingThreshold() : (trigger ? 0 : kContactSlop);
            if (trigger && !wasTouching ? pt.getDistance() >= 0 : pt.getDistance() > limit) continue;
            // Later points of the same pair, in this manifold or another, stop here, so a pair is
            // announced once. A pair already touching has to be recorded as well, or the next step
            // would take it for new.
            if (!pairs.insert(k).second) continue;
            if (wasTouching) continue;

            // A new pair: tell both sides, with this manifold's points between the two.
            PendingEvent ea, eb;
            ea.trigger = eb.trigger = trigger;
            ea.self = eb.other = a->collider;
            ea.other = eb.self = b->collider;
            if (!trigger) {
                // Fills one side's view of the contact. `flip` is false when `self` is on the
                // manifold's first body and true when it is on the second, and it swaps both the
                // objects and the direction of the normal.
                auto fill = [&](Collision& c, ColliderState* other, ColliderState* self, bool flip) {
                    c.collider = other->collider;
                    c.rigidbody = other->body ? other->body->rigidbody : nullptr;
                    c.transform = &other->collider->transform();
                    const btCollisionObject* oo = flip ? o0 : o1;
                    const btCollisionObject* so = flip ? o1 : o0;
                    btVector3 vo(0, 0, 0), vs(0, 0, 0);
                    // Objects that are not rigid bodies count as standing still. The velocities
                    // are read after the step, so they already include the solver's response:
                    // other at -3 and ours at 1 along Y gives -4.
                    if (auto* r = btRigidBody::upcast(oo)) vo = r->getLinearVelocity();
                    if (auto* r = btRigidBody::upcast(so)) vs = r->getLinearVelocity();
                    c.relativeVelocity = FromBt(vo - vs);
                    for (int q = 0; q < manifold->getNumContacts() && c.contactCount < Collision::MaxContacts; ++q) {
                        const btManifoldPoint& cp = manifold->getContactPoint(q);
                        // A manifold between two compound bodies can hold points of several child
                        // pairs. Those belonging to other colliders are left out of this event.
                        if (ColliderOf(o0, cp.m_index0) != (flip ? other : self)) continue;
                        if (ColliderOf(o1, cp.m_index1) != (flip ? self : other)) continue;
                        ContactPoint& out = c.contacts[c.contactCount++];
                        out.point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
                        // Bullet's normal points from the second body towards the first, which is
                        // already towards `self` unless the sides are flipped.
                        out.normal = FromBt(flip ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB);
                        out.separation = cp.getDistance();
                    }
                };
                fill(ea.collision, b, a, false);
                fill(eb.collision, a, b, true);
            }
            events.push_back(std::move(ea));
            events.push_back(std::move(eb));
        }
    }
    // This step's pairs become the ones to compare with in the next. A pair that has parted is no
    // longer among them, so touching again announces it again.
    lastPairs.swap(pairs);
}

namespace {

template <class F>
void DeliverTo(SceneObject& object, F&& call) {
    const auto& components = object.components();
    // Goes by index and reads the size each time, because a handler may add components and so move
    // the array. Each call has its own try block, so one failing component does not keep the rest
    // from being told.
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->destroyPending()) continue;
        try {
            call(*c);
        } catch (const std::exception& e) {
            Log::Error(DescribeObject(object) + "A physics notification failed: " + e.what());
        } catch (...) {
            Log::Error(DescribeObject(object) + "A physics notification failed.");
        }
    }
}

}  // namespace

void PhysicsWorldImpl::DispatchEvents() {
    for (std::size_t i = 0; i < events.size(); ++i) {
        PendingEvent& e = events[i];
        Collider* self = e.self.get();
        Collider* other = e.other.get();
        // An earlier handler in this loop may have destroyed either collider, in which case the
        // event is dropped.
        if (!self || !other) continue;
        SceneObject& own = self->sceneObject();
        Rigidbody* rb = self->attachedRigidbody();
        // The body's object is told too when it is not the collider's own, so a script beside the
        // Rigidbody hears of contacts on child colliders. When they are the same object this stays
        // null and nobody is told twice.
        SceneObject* bodyObject = rb && &rb->sceneObject() != &own ? &rb->sceneObject() : nullptr;
        if (e.trigger) {
            DeliverTo(own, [&](Component& c) { c.OnTriggerEnter(*other); });
            if (bodyObject) DeliverTo(*bodyObject, [&](Component& c) { c.OnTriggerEnter(*other); });
        } else {
            DeliverTo(own, [&](Component& c) { c.OnCollisionEnter(e.collision); });
            if (bodyObject) DeliverTo(*bodyObject, [&](Component& c) { c.OnCollisionEnter(e.collision); });
        }
    }
    events.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Queries

bool PhysicsWorldImpl::Accepts(const ColliderState& s, int layerMask, bool triggers) const {
    if (s.trigger && !triggers) return false;
    const int layer = s.owner->layer();
    // The range is checked before the shift, which is undefined outside 0–31. With only bit 8 set
    // in the mask, layer 8 passes and layer 7 does not.
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(layerMask) >> layer) & 1u;
}

namespace {

// What a ray or sweep may hit: the layer mask, the trigger policy and the body to ignore, applied both in
// the broad phase and to each narrow-phase result.
struct QueryFilter {
    const PhysicsWorldImpl& world;
    int layerMask;
    bool hitTriggers;
    const BodyState* ignoreBody;
    IgnoredColliders ignored;

    // The early test on a whole Bullet object. A collider's own object can be judged completely,
    // but the children of a body may be on different layers, so a body passes here unless it is
    // the ignored one and Accept judges the child that was hit.
    bool NeedsCollision(const btBroadphaseProxy* proxy) const {
        if (!hitTriggers && (proxy->m_collisionFilterGroup & Group::Triggers)) return false;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        switch (static_cast<OwnerKind>(o->getUserIndex())) {
            case OwnerKind::Collider: {
                const auto* s = static_cast<const ColliderState*>(o->getUserPointer());
                return (!ignoreBody || s->body != ignoreBody) && world.Accepts(*s, layerMask, hitTriggers) &&
                       !ignored(s->collider);
            }
            case OwnerKind::Body: return o->getUserPointer() != ignoreBody;
            default: return false;
        }
    }
    // The collider a result belongs to, or null when the filter refuses it.
    ColliderState* Accept(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* shape) const {
        // For a compound Bullet reports the index of the child in the triangle field. Without
        // shape information -1 is passed, which still finds the only child of a body.
        ColliderState* s = world.ColliderOf(object, shape ? shape->m_triangleIndex : -1);
        return s && world.Accepts(*s, layerMask, hitTriggers) && !ignored(s->collider) ? s : nullptr;
    }
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const QueryFilter& f, const btVector3& from, const btVector3& to)
        : ClosestRayResultCallback(from, to), filter(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.NeedsCollision(proxy); }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        ColliderState* s = filter.Accept(r.m_collisionObject, r.m_localShapeInfo);
        // Returning the closest fraction unchanged discards this result, and Bullet goes on
        // looking for hits as far away as before.
        if (!s) return m_closestHitFraction;
        // A ray that starts inside a solid shape does not hit it.
        if (ShapeMath::SignedDistance(*s, filter.world.WorldTransformOf(*s), m_rayFromWorld) < 0) return m_closestHitFraction;
        // Set only for results that pass every test. Bullet reports nothing beyond the closest
        // fraction so far, so the last collider recorded is the nearest.
        hitState = s;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    QueryFilter filter;
    ColliderState* hitState = nullptr;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const QueryFilter& f, const btVector3& from, const btVector3& to, btScalar r)
        : ClosestConvexResultCallback(from, to), filter(f), radius(r) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.NeedsCollision(proxy); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        ColliderState* s = filter.Accept(r.m_hitCollisionObject, r.m_localShapeInfo);
        if (!s) return m_closestHitFraction;
        // Shapes the sphere starts in are not hit.
        if (ShapeMath::SphereTouches(*s, filter.world.WorldTransformOf(*s), m_convexFromWorld, radius))
            return m_closestHitFraction;
        // Recorded together with the base class's fraction, point and normal, so that the collider
        // and the hit data describe the same result.
        hitState = s;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    QueryFilter filter;
    btScalar radius;
    ColliderState* hitState = nullptr;
};

void FillHit(RaycastHit& hit, ColliderState& s, const btVector3& point, const btVector3& normal, float distance) {
    hit.collider = s.collider;
    hit.transform = &s.collider->transform();
    hit.rigidbody = s.body ? s.body->rigidbody : nullptr;
    hit.point = FromBt(point);
    // A zero normal is passed on as it is, since normalizing it would divide by zero.
    hit.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
}

}  // namespace

bool PhysicsWorldImpl::Raycast(const btVector3& from, const btVector3& to, RaycastHit& hit, int layerMask,
                               QueryTriggerInteraction triggers, const BodyState* ignoreBody, IgnoredColliders ignored) {
    RayCallback cb({*this, layerMask, HitsTriggers(triggers), ignoreBody, ignored}, from, to);
    world.rayTest(from, to, cb);
    // Hit boxes are triggers and matter only when triggers are wanted. They are not stepped, so
    // their poses are brought up to date first. The same callback carries the closest fraction
    // over, so this second test can only replace the hit by a nearer one.
    if (cb.filter.hitTriggers) {
        SyncQueryWorld();
        queryWorld.rayTest(from, to, cb);
    }
    if (!cb.hasHit() || !cb.hitState) return false;
    // The fraction is relative to the segment tested: 0.25 along 20 m is a distance of 5.
    FillHit(hit, *cb.hitState, cb.m_hitPointWorld, cb.m_hitNormalWorld, (to - from).length() * cb.m_closestHitFraction);
    return true;
}

bool PhysicsWorldImpl::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, RaycastHit& hit,
                                  int layerMask, QueryTriggerInteraction triggers, const BodyState* ignoreBody) {
    const Vector3 n = direction.normalized();
    // The negated comparisons also refuse NaN. A direction too short to normalize counts as zero
    // and hits nothing.
    if (n == Vector3::zero() || !origin.IsFinite() || !(radius > 0) || !std::isfinite(radius) || !(maxDistance > 0))
        return false;
    const float length = std::min(maxDistance, float(kFarAway));
    const btVector3 from = ToBt(origin), to = ToBt(origin + n * length);
    btSphereShape sphere(radius);
    SweepCallback cb({*this, layerMask, HitsTriggers(triggers), ignoreBody, {}}, from, to, radius);
    const btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
    world.convexSweepTest(&sphere, start, end, cb);
    if (cb.filter.hitTriggers) {
        SyncQueryWorld();
        queryWorld.convexSweepTest(&sphere, start, end, cb);
    }
    if (!cb.hasHit() || !cb.hitState) return false;
    // This is how far the sphere's centre travels before touching, not the distance from the
    // origin to the contact point.
    FillHit(hit, *cb.hitState, cb.m_hitPointWorld, cb.m_hitNormalWorld, length * cb.m_closestHitFraction);
    return true;
}

namespace {

struct OverlapCallback : btBroadphaseAabbCallback {
    const PhysicsWorldImpl* world;
    btVector3 center;
    btScalar radius;
    int layerMask;
    bool triggers;
    const BodyState* ignoreBody;
    std::span<Collider*> results;
    int count = 0;

    // `pose`: the collider's world transform (WorldTransformOf), from the object the broadphase found.
    void Test(ColliderState& s, const btTransform& pose) {
        if (count >= int(results.size())) return;
        if (!world->Accepts(s, layerMask, triggers)) return;
        // The broadphase compares bounding boxes only. This exact test drops shapes whose box
        // meets the sphere's box while the shapes themselves do not touch.
        if (!ShapeMath::SphereTouches(s, pose, center, radius)) return;
        results[count++] = s.collider;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (count >= int(results.size())) return true;
        // A trigger is told by its proxy's group, before its object and state are read.
        if (!triggers && (proxy->m_collisionFilterGroup & Group::Triggers)) return true;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        switch (static_cast<OwnerKind>(o->getUserIndex())) {
            case OwnerKind::Collider: {
                auto* s = static_cast<ColliderState*>(o->getUserPointer());
                // Triggers of the ignored body are skipped as well, since Attach sets `body` on
                // them even though they are separate objects.
                if (!ignoreBody || s->body != ignoreBody) Test(*s, o->getWorldTransform());
                break;
            }
            case OwnerKind::Body: {
                auto* b = static_cast<BodyState*>(o->getUserPointer());
                if (b == ignoreBody) break;
                for (ColliderState* s : b->children)
                    Test(*s, s->childIndex >= 0 ? o->getWorldTransform() * s->childPose : btTransform::getIdentity());
                break;
            }
            default: break;
        }
        return true;
    }
};

}  // namespace

int PhysicsWorldImpl::OverlapSphere(Vector3 center, float radius, std::span<Collider*> results, int layerMask,
                                    QueryTriggerInteraction triggers, const BodyState* ignoreBody) {
    // A radius of zero is allowed and asks what contains the point, unlike SphereCast, which needs
    // a positive one. An empty buffer returns before any work is done.
    if (results.empty() || !center.IsFinite() || !(radius >= 0) || !std::isfinite(radius)) return 0;
    OverlapCallback cb;
    cb.world = this;
    cb.center = ToBt(center);
    cb.radius = radius;
    cb.layerMask = layerMask;
    cb.triggers = HitsTriggers(triggers);
    cb.ignoreBody = ignoreBody;
    cb.results = results;
    const btVector3 r(radius, radius, radius);
    // Both broadphases write into the same buffer through one callback. The main world goes first,
    // so when the buffer fills up it is the hit boxes that are left out.
    broadphase.aabbTest(cb.center - r, cb.center + r, cb);
    if (cb.triggers) {
        SyncQueryWorld();
        queryBroadphase.aabbTest(cb.center - r, cb.center + r, cb);
    }
    return cb.count;
}

// ---------------------------------------------------------------------------------------------------------
// State access

BodyState* PhysicsWorldImpl::StateOf(const Rigidbody& rb) { return rb.state_; }
ColliderState* PhysicsWorldImpl::StateOf(const Collider& c) { return c.state_; }

}  // namespace Korvane::Engine
