// The screenshot test: a small lit scene with a UI overlay rendered offscreen, checked pixel by pixel at
// known places, and left as a PNG in the build folder for people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/input/Input.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "tests/render/RenderTestScene.h"
#include "tests/support/BuildFolder.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::RenderTest;

namespace {

class Screenshot : public OffscreenRenderFixture {
protected:
    void SetUp() override {
        width = 640;  // a third of the UI's 1920×1080 reference
        height = 360;
        OffscreenRenderFixture::SetUp();
    }
};

TEST_F(Screenshot, BoxesParticlesTextAndRadialFill) {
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
    const Vector3 burstAt{0, 1.2f, 0};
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
    camera->sceneObject().SetTag("MainCamera");

    // The UI kit draws in the renderer's overlay hook, after the cameras, into the same frame.
    peer.AddSystem(std::make_unique<InputSystem>());
    Ui::UiSystem& ui = *peer.AddSystem(std::make_unique<Ui::UiSystem>(peer));
    ui.drawInRender = false;
    const OverlayContext native = renderer->nativeContext();
    ASSERT_TRUE(ui.InitGraphics(static_cast<SDL_Window*>(native.window)));
    renderer->AddOverlay([&ui](const OverlayContext& c) { ui.DrawOverlay(c.width, c.height); });
    Ui::Canvas* canvas = Ui::CreateCanvas("HUD");
    auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();
    Ui::Text* label = Ui::CreateText(root, "KORVANE", 96, {900, 150});
    label->color = Color::white();
    label->sceneObject().GetComponent<Ui::RectTransform>()->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {900, 150});
    // A cooldown ring filled halfway clockwise from the top: its right half.
    Ui::Image* fill = Ui::CreateImage(root, "Cooldown", {240, 240}, Color::green());
    fill->shape = Ui::ImageShape::Ring;
    fill->ringThickness = 60;
    fill->type = Ui::Image::Type::Filled;
    fill->fillMethod = Ui::FillMethod::Radial360;
    fill->fillOrigin = 2;
    fill->fillClockwise = true;
    fill->SetFillAmount(0.5f);
    fill->sceneObject().GetComponent<Ui::RectTransform>()->Place({1, 0}, {1, 0}, {1, 0}, {-60, 60}, {240, 240});

    for (int i = 0; i < 3; ++i) peer.RunFrame(1.f / 60);
    const std::filesystem::path file = Korvane::TestSupport::BuildFolder() / "render_screenshot.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(renderer->RequestScreenshot(file));
    peer.RunFrame(1.f / 60);
    const Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    EXPECT_EQ(camera, Camera::main());

    const Color32 background{51, 51, 64, 255};
    EXPECT_TRUE(Dominant(PixelAt(frame, *camera, redAt), 'r'));
    EXPECT_TRUE(Dominant(PixelAt(frame, *camera, blueAt), 'b'));
    const Color32 spark = PixelAt(frame, *camera, burstAt);
    EXPECT_GT(spark.r, 180);
    EXPECT_GT(spark.g, 150);
    EXPECT_LT(spark.b, 110);
    EXPECT_TRUE(IsNear(PixelAt(frame, *camera, {0, -0.6f, 0}), background));  // between the boxes
    // The lit and the shaded side of the turned red box differ.
    const Color32 front = PixelAt(frame, *camera, redAt + Vector3{0.35f, 0.2f, -0.75f});
    const Color32 side = PixelAt(frame, *camera, redAt + Vector3{-0.75f, 0.2f, -0.1f});
    EXPECT_NE(front.r, side.r);

    // The ring: 80 px wide, its centre 60 px from the bottom and right edges (rows run top down here).
    const int cx = width - 20 - 40, cy = height - 1 - (20 + 40);
    EXPECT_TRUE(Dominant(frame.Pixel(cx + 30, cy), 'g'));
    EXPECT_TRUE(IsNear(frame.Pixel(cx - 30, cy), background));
    EXPECT_TRUE(IsNear(frame.Pixel(cx, cy), background));  // the ring's hole
    // The label: light text across the top centre, on the background.
    int lit = 0, dark = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 170; x < 470; ++x) {
            const Color32 p = frame.Pixel(x, y);
            (p.r > 200 && p.g > 200 && p.b > 200 ? lit : dark) += 1;
        }
    EXPECT_GT(lit, 300);
    EXPECT_GT(dark, lit);
    EXPECT_TRUE(IsNear(frame.Pixel(5, 5), background));

    ASSERT_TRUE(std::filesystem::exists(file));
    const auto reread = Bitmap::Load(file);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->rgba, frame.rgba);
    ui.ShutdownGraphics();
}

}  // namespace
