// The screenshot test: a small lit scene rendered offscreen, checked pixel by pixel at known places, and
// left as a PNG in the build folder for people to look at.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>

#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "tests/render/RenderTestScene.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::RenderTest;

namespace {

class Screenshot : public OffscreenRenderFixture {
protected:
    void SetUp() override {
        width = 320;
        height = 240;
        OffscreenRenderFixture::SetUp();
    }
};

TEST_F(Screenshot, SmallSceneWithBoxesParticlesAndOverlay) {
    peer.Statics<RenderSettings>().ambientLight = {0.3f, 0.3f, 0.3f, 1};
    SceneObject* sun = SceneObject::Create("sun");
    sun->AddComponent<Light>();
    sun->transform().SetRotation(Quaternion::Euler(35, 20, 0));

    const Vector3 redAt{-1.6f, 0, 0}, blueAt{1.6f, 0, 0};
    MakeBox("red box", redAt, {1.4f, 1.4f, 1.4f}, {0.9f, 0.15f, 0.1f, 1}, true)
        ->transform()
        .SetRotation(Quaternion::Euler(0, 25, 0));
    MakeBox("blue box", blueAt, {1.2f, 1.8f, 1.2f}, {0.1f, 0.25f, 0.95f, 1}, true);

    // A burst of slow yellow sparks above the middle.
    const Vector3 burstAt{0, 1.5f, 0};
    SceneObject* sparks = SceneObject::Create("sparks");
    sparks->transform().SetPosition(burstAt);
    auto* burst = sparks->AddComponent<ParticleSystem>();
    burst->Stop(true);  // a burst only, no stream
    burst->simulationSpace = ParticleSimulationSpace::World;
    burst->startSpeed = {0.05f, 0.2f};
    burst->startLifetime = {5, 5};
    burst->startSize = {0.3f, 0.4f};
    burst->shapeRadius = 0.25f;
    burst->coneAngle = 180;
    burst->startColor = {1, 0.9f, 0.1f, 1};
    burst->Emit(120);

    Camera* camera = MakeCamera("camera", {0, 0.6f, -6}, {0.2f, 0.2f, 0.25f, 1});
    camera->gameObject().SetTag("MainCamera");

    // The overlay hook runs after the cameras with the window's GL context current: the UI kit draws its
    // widgets here. This stand-in paints a white square at the top left so the order is checked.
    bool overlayRan = false;
    renderer->AddOverlay([&](const OverlayContext& context) {
        overlayRan = context.window && context.glContext && context.width == width;
        glEnable(GL_SCISSOR_TEST);
        glScissor(8, context.height - 8 - 24, 24, 24);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    });

    for (int i = 0; i < 3; ++i) peer.RunFrame(1.f / 60);
    const std::filesystem::path file = std::filesystem::path(KORVANE_TEST_OUTPUT_DIR) / "render_screenshot.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(renderer->RequestScreenshot(file));
    peer.RunFrame(1.f / 60);
    const Image& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    EXPECT_TRUE(overlayRan);
    EXPECT_EQ(camera, Camera::main());

    EXPECT_TRUE(Dominant(PixelAt(frame, *camera, redAt), 'r'));
    EXPECT_TRUE(Dominant(PixelAt(frame, *camera, blueAt), 'b'));
    const Color32 spark = PixelAt(frame, *camera, burstAt);
    EXPECT_GT(spark.r, 180);
    EXPECT_GT(spark.g, 150);
    EXPECT_LT(spark.b, 110);
    // Between the boxes below the sparks, and in a corner: the background.
    EXPECT_TRUE(IsNear(PixelAt(frame, *camera, {0, -0.6f, 0}), {51, 51, 64, 255}));
    EXPECT_TRUE(IsNear(frame.Pixel(width - 3, height - 3), {51, 51, 64, 255}));
    EXPECT_TRUE(IsNear(frame.Pixel(20, 20), {255, 255, 255, 255}));  // the overlay square
    // The lit and the shaded side of the turned red box differ.
    const Color32 front = PixelAt(frame, *camera, redAt + Vector3{0.35f, 0.2f, -0.75f});
    const Color32 side = PixelAt(frame, *camera, redAt + Vector3{-0.75f, 0.2f, -0.1f});
    EXPECT_NE(front.r, side.r);

    ASSERT_TRUE(std::filesystem::exists(file));
    const auto reread = Image::Load(file);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->rgba, frame.rgba);
}

}  // namespace
