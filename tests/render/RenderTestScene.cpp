/*
 * Runs frames offscreen and turns places in a scene into pixels that a test can check. SetUp puts
 * a renderer on the fixture's peer, Frame runs and returns one captured frame, and PixelAt uses
 * the camera's projection to find where a world point landed in it. The colour checks put the
 * actual colour into their failure text.
 */
#include "tests/render/RenderTestScene.h"

#include <cmath>
#include <cstdlib>

#include "engine/render/Material.h"
#include "tests/support/OffscreenRenderer.h"

namespace Korvane::Engine::RenderTest {

void OffscreenRenderFixture::SetUp() {
    std::string error;
    // width and height are read here, so a derived fixture must change them before it calls this
    // SetUp.
    renderer = TestSupport::AddOffscreenRenderer(peer, width, height, &error);
    ASSERT_NE(renderer, nullptr) << error;
}

Bitmap OffscreenRenderFixture::Frame(float dt) {
    // The capture is requested before the frame runs, so that lastCapture() then holds this frame.
    renderer->RequestCapture();
    peer.RunFrame(dt);
    return renderer->lastCapture();
}

SceneObject* MakeBox(const std::string& name, Vector3 position, Vector3 size, Color color, bool lit, int layer) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(position);
    o->SetLayer(layer);
    auto mesh = std::make_shared<Mesh>(MeshBuilder::Box(size));
    o->AddComponent<MeshRenderer>(mesh, Material::Create(color, lit));
    return o;
}

Camera* MakeCamera(const std::string& name, Vector3 position, Color background) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(position);
    auto* camera = o->AddComponent<Camera>();
    camera->backgroundColor = background;
    return camera;
}

Color32 PixelAt(const Bitmap& frame, const Camera& camera, Vector3 world) {
    const Vector3 s = camera.WorldToScreenPoint(world);
    const int x = static_cast<int>(std::floor(s.x));
    // Screen y counts up from the bottom, bitmap rows down from the top: with 120 rows, y = 30.7
    // floors to 30 and gives row 89.
    const int y = frame.height - 1 - static_cast<int>(std::floor(s.y));
    return frame.Pixel(x, y);
}

namespace {
std::string Describe(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}
}  // namespace

::testing::AssertionResult IsNear(Color32 actual, Color32 expected, int tolerance) {
    // Alpha is not compared. With a tolerance of 3, an expected 51 accepts 48 to 54.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(actual) << " is not " << Describe(expected);
}

::testing::AssertionResult Dominant(Color32 actual, char channel) {
    const int r = actual.r, g = actual.g, b = actual.b;
    const int mine = channel == 'r' ? r : channel == 'g' ? g : b;
    const int others = channel == 'r' ? std::max(g, b) : channel == 'g' ? std::max(r, b) : std::max(r, g);
    // The minimum of 80 rejects dark colours and the ratio rejects greyish ones: if the next
    // highest channel is 60, this one needs 130.
    if (mine >= 80 && mine >= 2 * others + 10) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(actual) << " is not mostly " << channel;
}

}  // namespace Korvane::Engine::RenderTest
