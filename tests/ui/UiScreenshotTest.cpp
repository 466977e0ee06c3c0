// A small rendered scene with the UI drawn over it through the renderer's overlay hook, read back and
// checked at known places. The PNG stays in the build folder for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"

using namespace Korvane::Engine;
namespace Ui = Korvane::Engine::Ui;

namespace {
// Each box has an edge of 1.4, so one centred at x -1.8 spans -2.5 to -1.1 and leaves the middle
// of the picture free.
SceneObject* Box(const char* name, Vector3 at, Color color) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    o->AddComponent<MeshRenderer>(std::make_shared<Mesh>(MeshBuilder::Box({1.4f, 1.4f, 1.4f})), Material::Create(color, false));
    return o;
}
}  // namespace

TEST(UiScreenshot, BoxesParticlesLabelAndHalfRadialFill) {
    Peer peer({"screenshot"});
    // The scene calls below take no peer; they work on the one this scope makes current.
    PeerScope scope(peer);
    std::string error;
    RenderSystem* renderer = Korvane::TestSupport::AddOffscreenRenderer(peer, 480, 270, &error);
    ASSERT_NE(renderer, nullptr) << error;
    peer.AddSystem(std::make_unique<InputSystem>());
    peer.AddSystem(std::make_unique<Ui::UiSystem>(peer));
    Ui::AttachUiToRenderer(peer, *renderer);

    Box("red box", {-1.8f, 0, 0}, {0.9f, 0.1f, 0.1f, 1});
    Box("blue box", {1.8f, 0, 0}, {0.1f, 0.2f, 0.95f, 1});
    SceneObject* sparks = SceneObject::Create("sparks");
    sparks->transform().SetPosition({0, 1.2f, 0});
    auto* burst = sparks->AddComponent<ParticleSystem>();
    burst->Stop(true);
    burst->startColor = {1, 0.9f, 0.1f, 1};
    // The sparks are there for the picture only; the pixel checks read the gauge, the boxes and
    // the label.
    burst->Emit(60);
    SceneObject* cam = SceneObject::Create("camera");
    cam->transform().SetPosition({0, 0, -6});
    Camera* camera = cam->AddComponent<Camera>();
    camera->backgroundColor = {0.1f, 0.1f, 0.12f, 1};

    Ui::Canvas* canvas = Ui::CreateCanvas("HUD");
    auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();
    // A green ring-less disc, half filled clockwise from the bottom (its left half), bottom left corner.
    Ui::Image* gauge = Ui::CreateImage(root, "Gauge", {400, 400}, {0.1f, 0.95f, 0.2f, 1});
    // Anchors and pivot all sit in the canvas's bottom left corner, so {40, 40} is the offset of
    // the gauge's own bottom left corner, in canvas units.
    gauge->sceneObject().GetComponent<Ui::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {40, 40}, {400, 400});
    gauge->shape = Ui::ImageShape::Ellipse;
    gauge->type = Ui::Image::Type::Filled;
    gauge->fillMethod = Ui::FillMethod::Radial360;
    gauge->SetFillAmount(0.5f);
    // A white label across the top.
    Ui::Text* label = Ui::CreateText(root, "KORVANE", 120, {1200, 200});
    // Hung from the top middle: 20 units down and 200 high at scale 0.25 puts the label between y
    // 265 and 215 of the 270 pixel picture, and its 1200 units between x 90 and 390.
    label->sceneObject().GetComponent<Ui::RectTransform>()->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -20}, {1200, 200});

    peer.RunFrame(1.f / 60);  // lays out and starts everything
    // The request has to come before the frame it captures, hence a second RunFrame after it.
    renderer->RequestCapture();
    peer.RunFrame(1.f / 60);
    const Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, 480);
    // Written ahead of the pixel checks, so the picture is there to look at when one of them
    // fails.
    const std::filesystem::path file = Korvane::TestSupport::BuildFolder() / "ui_screenshot.png";
    EXPECT_TRUE(frame.WritePng(file));

    // Screen scale is 480/1920 = 0.25: the gauge spans x 10..110, y 10..110 from the bottom left.
    auto at = [&](int x, int yFromBottom) { return frame.Pixel(x, frame.height - 1 - yFromBottom); };
    // The bitmap's row 0 is the top one, so the lambda flips y: 60 from the bottom reads row 270 -
    // 1 - 60 = 209. The gauge's centre is (60, 60), which puts the two samples 25 pixels to either
    // side of it.
    Color32 leftHalf = at(35, 60), rightHalf = at(85, 60);
    EXPECT_GT(leftHalf.g, 200);
    EXPECT_LT(leftHalf.r, 80);
    EXPECT_LT(rightHalf.g, 100) << "the right half of the gauge is empty";

    // Projecting the box centres through the camera keeps the sample points right when the camera
    // or the boxes are moved. The projected y counts from the bottom, as the lambda expects.
    Vector3 red = camera->WorldToScreenPoint({-1.8f, 0, 0}), blue = camera->WorldToScreenPoint({1.8f, 0, 0});
    Color32 r = at(static_cast<int>(red.x), static_cast<int>(red.y)), b = at(static_cast<int>(blue.x), static_cast<int>(blue.y));
    EXPECT_GT(r.r, 150);
    EXPECT_LT(r.b, 80);
    EXPECT_GT(b.b, 150);
    EXPECT_LT(b.r, 80);

    // Scans 240 by 50 pixels inside the label's box and counts nearly white ones, so the check
    // does not depend on where a given letter falls.
    int whiteInLabel = 0;
    for (int x = 120; x < 360; ++x)
        for (int y = 215; y < 265; ++y) {
            Color32 c = at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++whiteInLabel;
        }
    EXPECT_GT(whiteInLabel, 200) << "the label's letters are drawn";
}
