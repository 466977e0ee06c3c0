// Frame cost of the deathmatch map at 1280×720 on this machine's GL driver (llvmpipe here): the map as the
// asset pipeline builds it (baked light, sky, fog, tone mapping, the sun's shadow map, anti-aliasing), seen
// from its first spawn point with three players' bodies in view. At the medium quality level beside the
// greybox map it replaced (the old test map's floor and four flat-lit walls, same bodies, same camera, no
// sky, fog or tone mapping), and at the high and low levels. Every frame is finished (glFinish) inside its
// timing; the figure is the median frame, which a machine shared with other work disturbs least.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "game/content/CharacterModel.h"
#include "game/util/MapAsset.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;

namespace {

constexpr int kWarmFrames = 30;
constexpr int kFrames = 90;

struct Result {
    double msPerFrame = 0;
    int drawCalls = 0;
    int triangles = 0;
};

void Greybox() {
    SceneObject* sun = SceneObject::Create("Sun");
    sun->transform().SetRotation(Quaternion::Euler(50, 30, 0));
    sun->AddComponent<Light>();
    Peer::Current().Statics<RenderSettings>().ambientLight = {0.45f, 0.47f, 0.52f, 1};
    auto box = MeshBuilder::Shared(MeshBuilder::Primitive::Box);
    auto solid = [&](Vector3 at, Vector3 scale, Color colour) {
        SceneObject* o = SceneObject::Create("Solid");
        o->transform().SetPosition(at);
        o->transform().SetLocalScale(scale);
        o->AddComponent<BoxCollider>();
        o->AddComponent<MeshRenderer>(box, Material::Create(colour));
    };
    const Color floor{0.42f, 0.45f, 0.38f, 1}, wall{0.62f, 0.58f, 0.5f, 1};
    solid({0, -0.5f, 0}, {40, 1, 40}, floor);
    solid({0, 2, 20}, {40, 4, 1}, wall);
    solid({0, 2, -20}, {40, 4, 1}, wall);
    solid({20, 2, 0}, {1, 4, 40}, wall);
    solid({-20, 2, 0}, {1, 4, 40}, wall);
}

Result Run(bool deathmatch, int quality) {
    TestSupport::TestPeer peer{PeerOptions{"bench"}};
    PeerScope scope{peer};
    std::string error;
    RenderSystem* renderer = TestSupport::AddOffscreenRenderer(peer, 1280, 720, &error);
    if (!renderer) {
        std::fprintf(stderr, "map frame bench: %s\n", error.c_str());
        return {};
    }
    peer.Display().SetQualityLevel(quality);
    MapPoint eye{{-15, 0, -15}, 45};
    if (deathmatch) {
        const auto map = BuildMapFromAsset("TestMap");
        if (!map) return {};
        eye = map->spawnPoints.front();
    } else {
        Greybox();
    }
    SceneObject* camera = SceneObject::Create("Camera");
    camera->SetTag("MainCamera");
    camera->transform().SetPosition(eye.position + Vector3{0, 1.6f, 0});
    camera->transform().SetRotation(Quaternion::Euler(4, eye.yaw, 0));
    camera->AddComponent<Camera>()->fieldOfView = 65;
    const Vector3 forward = camera->transform().forward();
    const Vector3 right = camera->transform().right();
    for (int i = 0; i < 3; ++i) {
        SceneObject* body = SceneObject::Create("Body");
        body->SetActive(false);
        body->transform().SetPosition(eye.position + Vector3{forward.x, 0, forward.z} * (5.f + 4.f * i) +
                                      right * (static_cast<float>(i) - 1.f) * 1.5f);
        body->transform().SetRotation(Quaternion::Euler(0, eye.yaw + 180, 0));
        Tessary::BuildCharacterModel(&body->transform());
        body->SetActive(true);
    }
    for (int i = 0; i < kWarmFrames; ++i) {
        peer.RunFrame(1.f / 60);
        glFinish();
    }
    std::vector<double> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(Bench::SecondsOf([&] {
            peer.RunFrame(1.f / 60);
            glFinish();
        }));
    std::nth_element(frames.begin(), frames.begin() + kFrames / 2, frames.end());
    return {frames[kFrames / 2] * 1000.0, renderer->stats().drawCalls, renderer->stats().triangles};
}

}  // namespace

int main() {
    Run(true, 1);  // the first renderer of the process pays for the driver's start-up and shader compiles
    const Result medium = Run(true, 1);
    const Result greybox = Run(false, 1);
    const Result high = Run(true, 2);
    const Result low = Run(true, 0);
    Bench::Report("render.deathmatch_frame_1280x720_medium", medium.msPerFrame, "ms/frame",
                  Bench::Comparison{"the greybox test map it replaced, same renderer and level", greybox.msPerFrame});
    Bench::Report("render.deathmatch_frame_1280x720_high", high.msPerFrame, "ms/frame",
                  Bench::Comparison{"the medium level", medium.msPerFrame});
    Bench::Report("render.deathmatch_frame_1280x720_low", low.msPerFrame, "ms/frame",
                  Bench::Comparison{"the medium level", medium.msPerFrame});
    Bench::Report("render.deathmatch_draw_calls_medium", medium.drawCalls, "draw calls");
    Bench::Report("render.deathmatch_triangles_medium", medium.triangles, "triangles");
    return 0;
}
