// What the art direction asks of the renderer: the sun's dynamic shadow, baked light that a shadow darkens
// only by the sun's share, the sky behind the world, and quality levels that change shadows,
// anti-aliasing and draw distance.
#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "tests/render/RenderTestScene.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::RenderTest;

namespace {

// Adds a sun pointing straight down and a tilted camera to the offscreen fixture, so that a
// shadow's place can be read directly from the caster's x and z. Tests add their own geometry and
// may turn the camera again before calling Frame().
class Lighting : public OffscreenRenderFixture {
protected:
    void SetUp() override {
        // The size is set before the base SetUp runs, so that it is already in place when the base
        // class does its work.
        width = 320;
        height = 240;
        OffscreenRenderFixture::SetUp();
        peer.Statics<RenderSettings>().ambientLight = {0.3f, 0.3f, 0.3f, 1};
        SceneObject* sun = SceneObject::Create("sun");
        sun->AddComponent<Light>();
        sun->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // straight down: the shadow falls below
        camera = MakeCamera("camera", {0, 6, -6}, {0, 0, 0, 1});
        // From (0, 6, -6) a pitch of 45 degrees falls one metre per metre forward, so the view
        // axis passes through the origin, where the shadows are sampled.
        camera->transform().SetRotation(Quaternion::Euler(45, 0, 0));
        camera->sceneObject().SetTag("MainCamera");
    }
    Camera* camera = nullptr;
};

TEST_F(Lighting, ABoxShadowsTheFloorBelowIt) {
    // The floor's top lies at -0.05 + 0.05 = 0, so points with y = 0 are on its surface.
    MakeBox("floor", {0, -0.05f, 0}, {20, 0.1f, 20}, {0.8f, 0.8f, 0.8f, 1}, true);
    // The block covers x and z from -0.5 to 0.5, so its shadow holds the origin and leaves x = 2.5
    // open. It does not hide the origin from the camera either: the line of sight is at z = -2 to
    // -1 while it passes the block's heights of 2 to 1, in front of its face at -0.5.
    MakeBox("block", {0, 1.5f, 0}, {1, 1, 1}, {0.2f, 0.2f, 0.9f, 1}, true);
    peer.Display().SetQualityLevel(1);
    const Bitmap frame = Frame();
    EXPECT_GT(renderer->stats().shadowCasters, 0);
    const Color32 shaded = PixelAt(frame, *camera, {0, 0, 0});
    const Color32 open = PixelAt(frame, *camera, {2.5f, 0, 0});
    EXPECT_LT(shaded.r + 40, open.r) << "the floor under the box is in its shadow";
}

TEST_F(Lighting, AShadowOnBakedLightTakesOnlyTheSunsShare) {
    // Two baked floors of the same shown colour: one lit by the sun (alpha 1), one by the sky alone (alpha 0).
    auto floor = [&](const char* name, float x, float sunShare) {
        SceneObject* o = MakeBox(name, {x, -0.05f, 0}, {3, 0.1f, 6}, Color::white(), false);
        auto* r = o->GetComponent<MeshRenderer>();
        // The vertex alpha of a baked mesh holds the sun's share of the light, not opacity. It
        // needs one entry per vertex.
        r->mesh->colors.assign(r->mesh->vertices.size(), Color{0.7f, 0.7f, 0.7f, sunShare});
        // Vertex data was edited in place, so the mesh has to be marked for its version to change.
        r->mesh->MarkModified();
        r->material->bakedLight = true;
        // The floors cast nothing, which leaves the plank as the only source of shadow.
        r->castShadows = false;
    };
    floor("sunlit", -1.5f, 1);
    floor("skylit", 1.5f, 0);
    // The plank spans both floors in x but only -0.5 to 0.5 in z, so samples at z = 0 are shaded
    // and those at z = -2 are open.
    MakeBox("plank", {0, 1.5f, 0}, {6, 0.1f, 1}, {0.2f, 0.2f, 0.2f, 1}, true);
    const Bitmap frame = Frame();
    const Color32 sunlitShadow = PixelAt(frame, *camera, {-1.5f, 0, 0});
    const Color32 sunlitOpen = PixelAt(frame, *camera, {-1.5f, 0, -2});
    const Color32 skylitShadow = PixelAt(frame, *camera, {1.5f, 0, 0});
    const Color32 skylitOpen = PixelAt(frame, *camera, {1.5f, 0, -2});
    EXPECT_LT(sunlitShadow.r + 40, sunlitOpen.r);
    EXPECT_TRUE(IsNear(skylitShadow, skylitOpen, 3)) << "no sun there to take away";
    EXPECT_TRUE(IsNear(sunlitOpen, skylitOpen, 3)) << "the baked colour is shown as it is";
}

TEST_F(Lighting, TheSkyIsAGradientFromZenithToHorizon) {
    peer.Statics<RenderSettings>().sky = true;
    camera->transform().SetRotation(Quaternion::Euler(-31, 0, 0));  // the lowest row just above the horizon
    const Bitmap frame = Frame();
    // Bitmap rows run from the top down, so row 2 is near the zenith side and height - 3 near the
    // horizon. This is the reverse of screen points, whose y grows upwards.
    const Color32 top = frame.Pixel(width / 2, 2), horizon = frame.Pixel(width / 2, height - 3);
    const RenderSettings& s = peer.Statics<RenderSettings>();
    EXPECT_GT(top.b, top.r) << "blue overhead";
    EXPECT_GT(horizon.r, top.r) << "paler towards the horizon";
    EXPECT_LT(std::abs(horizon.g - static_cast<int>(s.skyHorizon.g * 255)), 30);
}

TEST_F(Lighting, QualityLevelsChangeShadowsAntiAliasingAndDrawDistance) {
    MakeBox("near", {0, 0.5f, 4}, {1, 1, 1}, {0.8f, 0.2f, 0.2f, 1}, true);
    MakeBox("far", {0, 0.5f, 200}, {8, 8, 8}, {0.8f, 0.2f, 0.2f, 1}, true);
    camera->transform().SetRotation(Quaternion::identity());
    // The clip plane lies far beyond the box at 200, so when that box is culled the cause is the
    // quality level's draw distance.
    camera->farClipPlane = 1000;
    struct Case {
        int level;
        int antiAliasing;
        bool farDrawn;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 2, false}, Case{2, 4, true}}) {
        peer.Display().SetQualityLevel(c.level);
        Frame();
        const RenderStats& stats = renderer->stats();
        EXPECT_EQ(stats.antiAliasing, c.antiAliasing) << "level " << c.level;
        // Compared as two booleans, so the check works both ways: the far box must be culled at
        // levels 0 and 1, and nothing may be culled at level 2.
        EXPECT_EQ(stats.meshesCulled > 0, !c.farDrawn) << "level " << c.level;
        EXPECT_GT(stats.shadowCasters, 0) << "level " << c.level;
    }
}

}  // namespace
