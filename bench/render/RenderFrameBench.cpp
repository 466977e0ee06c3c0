// Frame time of the demo scene drawn offscreen (Mesa llvmpipe): a lit floor, 2,000 boxes and 1,000 live
// particles seen by a world camera, and the same with the boxes merged into one mesh. Each timed frame
// ends with the GPU finished (glFinish), so a figure is whole frames, not frames queued.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "tests/support/OffscreenRenderer.h"

using namespace Korvane::Engine;

namespace {

// Draws one scene in two forms, with the boxes as separate objects and with them merged into a
// single mesh, and reports the mean time of a finished frame for each. Run makes a fresh peer
// current, attaches an offscreen renderer and only then builds the scene, since the objects are
// created in the current peer. Untimed frames come first, to bring the particles to a steady
// number. The draw call and particle figures are taken from the run with separate boxes.
constexpr int kBoxes = 2000;
constexpr int kParticles = 1000;
// 150 frames at 1/60 s are 2.5 s, longer than a particle's 2 s life, so the pool has filled and
// particles are already expiring when timing starts.
constexpr int kWarmFrames = 150;
constexpr int kFrames = 120;

struct Result {
    double msPerFrame = 0;
    int drawCalls = 0;
    int particles = 0;
};

// Box 57 is column 7 of row 1: x = (7 - 25) * 2 = -36, y = 0.5 as 57 % 3 is 0, and z = 1 * 2 + 4 =
// 6. Both forms of the scene use this, so their boxes stand in the same places.
Vector3 BoxPosition(int i) {
    const int side = 50;  // 50 × 40 grid, 2 m apart
    return {static_cast<float>(i % side - side / 2) * 2.f, 0.5f + static_cast<float>(i % 3) * 0.5f,
            static_cast<float>(i / side) * 2.f + 4.f};
}

void BuildScene(bool merged) {
    auto floorMesh = std::make_shared<Mesh>(MeshBuilder::Plane({120, 120}));
    SceneObject* floor = SceneObject::Create("floor");
    floor->transform().SetPosition({0, 0, 40});
    floor->AddComponent<MeshRenderer>(floorMesh, Material::Create({0.4f, 0.45f, 0.4f, 1}));

    auto box = std::make_shared<Mesh>(MeshBuilder::Box());
    if (merged) {
        // The parts hold raw pointers to the box mesh, so box has to live until Merge returns.
        // Each part brings its own colour because the merged mesh is drawn with a single white
        // material.
        std::vector<MeshPart> parts;
        for (int i = 0; i < kBoxes; ++i)
            parts.push_back({box.get(), BoxPosition(i), Quaternion::Euler(0, static_cast<float>(i * 7 % 90), 0),
                             Vector3::one(), Color{0.3f + (i % 5) * 0.15f, 0.4f, 0.8f - (i % 4) * 0.15f, 1}});
        auto all = std::make_shared<Mesh>(MeshBuilder::Merge(parts));
        SceneObject::Create("boxes")->AddComponent<MeshRenderer>(all, Material::Create(Color::white()));
    } else {
        std::shared_ptr<Material> materials[5];
        // Five materials are shared out by i % 5, 400 boxes to each, and all the boxes use one
        // mesh.
        for (int m = 0; m < 5; ++m) materials[m] = Material::Create({0.3f + m * 0.15f, 0.4f, 0.8f - m * 0.1f, 1});
        for (int i = 0; i < kBoxes; ++i) {
            SceneObject* o = SceneObject::Create("box");
            o->transform().SetPosition(BoxPosition(i));
            // Yaw steps by 7 degrees and wraps at 90, so box 13 gets 91 % 90 = 1. The merged
            // branch uses the same formula.
            o->transform().SetRotation(Quaternion::Euler(0, static_cast<float>(i * 7 % 90), 0));
            o->AddComponent<MeshRenderer>(box, materials[i % 5]);
        }
    }

    SceneObject* fx = SceneObject::Create("sparks");
    fx->transform().SetPosition({0, 2, 12});
    fx->transform().SetRotation(Quaternion::Euler(-60, 0, 0));
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->maxParticles = kParticles;
    ps->startLifetime = {2, 2};
    // 550 particles a second living 2 s would come to 1,100, above the cap of 1,000. The pool
    // fills after about 1.8 s, within the warm-up.
    ps->rateOverTime = kParticles / 2.f + 50;  // keeps the pool full
    ps->startSpeed = {1, 4};
    ps->coneAngle = 40;
    ps->gravityModifier = 0.3f;
    ps->simulationSpace = ParticleSimulationSpace::World;

    SceneObject* sun = SceneObject::Create("sun");
    sun->transform().SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();
    SceneObject* eye = SceneObject::Create("camera");
    eye->transform().SetPosition({0, 12, -14});
    eye->transform().SetRotation(Quaternion::Euler(30, 0, 0));
    eye->AddComponent<Camera>()->farClipPlane = 300;
}

Result Run(bool merged) {
    Peer peer{PeerOptions{"bench"}};
    PeerScope scope{peer};
    std::string error;
    RenderSystem* r = Korvane::TestSupport::AddOffscreenRenderer(peer, 1280, 720, &error, false);
    // Without a renderer the caller gets a Result of zeros, and the reason goes to stderr.
    if (!r) {
        std::fprintf(stderr, "render bench: %s\n", error.c_str());
        return {};
    }
    BuildScene(merged);
    for (int i = 0; i < kWarmFrames; ++i) peer.RunFrame(1.f / 60);
    // Waits for the drawing queued by the warm-up, which would otherwise be charged to the first
    // timed frame.
    r->Finish();
    const double seconds = Korvane::Bench::SecondsOf([&] {
        for (int i = 0; i < kFrames; ++i) {
            peer.RunFrame(1.f / 60);
            r->Finish();
        }
    });
    // The mean over the timed frames; the stats are read once, after the last of them.
    return {seconds * 1000.0 / kFrames, r->stats().drawCalls, r->stats().particles};
}

}  // namespace

int main() {
    // Each Run destroys its peer on return, so the two scenes never exist at the same time.
    const Result gl = Run(false);
    const Result merged = Run(true);
    Korvane::Bench::Report("render.frame_2000_boxes_1000_particles", gl.msPerFrame, "ms/frame, finished");
    Korvane::Bench::Report("render.frame_2000_merged_boxes_1000_particles", merged.msPerFrame, "ms/frame, finished");
    Korvane::Bench::Report("render.draw_calls_2000_boxes", gl.drawCalls, "draw calls");
    Korvane::Bench::Report("render.particles_drawn", gl.particles, "particles");
    return 0;
}
