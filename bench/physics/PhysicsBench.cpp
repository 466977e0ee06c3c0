// Query throughput of our physics layer beside the same work done directly in Bullet.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

using namespace Korvane::Engine;
using Korvane::Bench::Comparison;
using Korvane::Bench::Report;
using Korvane::Bench::SecondsOf;

namespace {

// Builds one static scene twice, as objects with box colliders in a peer and as collision objects
// in a bare Bullet world, then sends identical queries through both. Level supplies the boxes for
// both worlds and Rays the queries; the ray origins serve again as the centres of the overlap
// spheres. Each query loop has its own timing, and our rate is reported beside Bullet's.
struct Crate {
    Vector3 position, size;
};

// 500 boxes scattered over a 100 m square, on a floor.
std::vector<Crate> Level() {
    // The fixed seed gives the same level on each run. The distributions are left to the standard
    // library, so another library may produce a different one from the same seed.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-50, 50), dim(0.5f, 4);
    // The floor is the first of the 500: centre at y = -0.5 and height 1 put its top at y = 0.
    std::vector<Crate> crates{{{0, -0.5f, 0}, {100, 1, 100}}};
    // The centre's height and the box's height are separate draws, so a crate may reach into the
    // floor or hang above it: centre 1 with height 4 spans y = -1 to 3.
    for (int i = 0; i < 499; ++i) crates.push_back({{pos(rng), dim(rng) * 0.5f, pos(rng)}, {dim(rng), dim(rng), dim(rng)}});
    return crates;
}

struct Ray {
    Vector3 origin, direction;
};

// Origins lie between 0.2 and 3 above the floor and directions have unit length, which the Bullet
// loop relies on when it works out its end points.
std::vector<Ray> Rays(int n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-50, 50), dir(-1, 1), height(0.2f, 3);
    std::vector<Ray> rays;
    for (int i = 0; i < n; ++i) {
        // The vertical part is cut to within ±0.2, so most rays run fairly level among the crates.
        Vector3 d{dir(rng), dir(rng) * 0.2f, dir(rng)};
        // Below 1e-4 squared, a length under 0.01, the direction is too short to normalise
        // reliably, so +x stands in.
        if (d.sqrMagnitude() < 1e-4f) d = {1, 0, 0};
        rays.push_back({{pos(rng), height(rng), pos(rng)}, d.normalized()});
    }
    return rays;
}

// Member order matters. The world holds pointers to the four members above it, so they are built
// before it and destroyed after it. The shapes and objects come later and are therefore destroyed
// first, which the destructor has to allow for.
struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    explicit RawWorld(const std::vector<Crate>& crates) {
        for (const Crate& c : crates) {
            // Bullet's box shape takes half extents: a crate 4 wide is passed as 2.
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(c.size.x, c.size.y, c.size.z) * 0.5f));
            auto o = std::make_unique<btCollisionObject>();
            // The object keeps only a raw pointer; the shapes vector owns the shape. Growing that
            // vector moves the unique_ptrs, not the shapes, so the pointer stays valid.
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.position.x, c.position.y, c.position.z)));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            world.addCollisionObject(o.get());
            objects.push_back(std::move(o));
        }
        // This world is never stepped, so the bounds are brought up to date once here, before the
        // queries.
        world.updateAabbs();
    }
    // Runs before any member is destroyed. Without it the world would still point at objects
    // already freed when its own destructor runs.
    ~RawWorld() {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
};

// Bullet calls this for each contact point, so one box can add several hits. The caller only asks
// whether there were any.
struct OverlapCounter : btCollisionWorld::ContactResultCallback {
    int hits = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        ++hits;
        return 0;
    }
};

}  // namespace

int main() {
    Log::SetConsoleLevel(LogLevel::Warning);
    const auto crates = Level();
    Peer peer;
    peer.AddSystem(std::make_unique<PhysicsWorld>());
    PeerScope scope(peer);
    for (const Crate& c : crates) {
        SceneObject* o = SceneObject::Create("Crate");
        o->transform().SetPosition(c.position);
        o->AddComponent<BoxCollider>()->SetSize(c.size);
    }
    // One frame with all colliders in place runs before any query is timed.
    peer.RunFrame(0.02f);
    RawWorld raw(crates);

    constexpr int kRays = 200000;
    const auto rays = Rays(kRays);
    int ours = 0, theirs = 0;
    RaycastHit hit;
    const double oursSeconds = SecondsOf([&] {
        for (const Ray& r : rays) ours += Physics::Raycast(r.origin, r.direction, hit, 100) ? 1 : 0;
    });
    const double rawSeconds = SecondsOf([&] {
        for (const Ray& r : rays) {
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            // Bullet wants two end points instead of a direction and a length. From (0, 1, 0)
            // along +x the ray ends at (100, 1, 0), the same reach as the 100 passed to Raycast.
            const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * 100;
            // Made anew for each ray, because it remembers the closest hit so far and would
            // otherwise reject farther hits of later rays.
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            raw.world.rayTest(from, to, cb);
            theirs += cb.hasHit() ? 1 : 0;
        }
    });
    // (The counts differ by the few rays that start inside a crate: those do not hit it in our layer.)
    (void)ours;
    (void)theirs;
    Report("physics.raycasts_per_second_500_boxes", kRays / oursSeconds, "rays/s",
           Comparison{"bullet.rayTest", kRays / rawSeconds});

    constexpr int kOverlaps = 50000;
    // The same 50 slots serve every query, so the loop needs no result container of its own per
    // sphere.
    std::array<Collider*, 50> buffer{};
    long oursFound = 0, rawFound = 0;
    const double overlapSeconds = SecondsOf([&] {
        for (int i = 0; i < kOverlaps; ++i) {
            const Ray& r = rays[std::size_t(i)];
            oursFound += Physics::OverlapSphereNonAlloc(r.origin, 5, buffer);
        }
    });
    btSphereShape sphere(5);
    // Never added to the world; contactTest takes it as an argument and the loop only moves it.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    const double rawOverlapSeconds = SecondsOf([&] {
        for (int i = 0; i < kOverlaps; ++i) {
            const Ray& r = rays[std::size_t(i)];
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(r.origin.x, r.origin.y, r.origin.z)));
            OverlapCounter cb;
            raw.world.contactTest(&probe, cb);
            // Counts spheres that touch something, whereas oursFound adds up colliders.
            rawFound += cb.hits > 0 ? 1 : 0;
        }
    });
    Report("physics.sphere_overlaps_per_second_radius_5", kOverlaps / overlapSeconds, "overlaps/s",
           Comparison{"bullet.contactTest", kOverlaps / rawOverlapSeconds});
    (void)oursFound;
    (void)rawFound;
    return 0;
}
