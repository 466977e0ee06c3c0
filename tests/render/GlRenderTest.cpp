/*
 * Renders small scenes offscreen through OpenGL and compares a few pixels and the renderer's
 * counters with values worked out by hand. Most tests place boxes and cameras, call Frame() and
 * sample the result; the shader tests compile programs directly, and the last test runs a headless
 * renderer without the fixture. Cameras share one frame, so their depth order, clear flags and
 * culling masks decide what remains visible. Changes to lights, fog or resolution take effect at
 * the next frame.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/core/Log.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/internal/GlShader.h"
#include "tests/support/AllocationCounter.h"
#include "tests/render/RenderTestScene.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::RenderTest;

namespace {

using GlRender = OffscreenRenderFixture;

constexpr int kWeaponLayer = 8;

struct LayeringCase {
    const char* name;
    bool weaponCameraOn;
    CameraClearFlags weaponClear;
    bool worldSeesWeaponLayer;
    char expected;  // dominant channel at the centre
};

class CameraLayering : public OffscreenRenderFixture, public testing::WithParamInterface<LayeringCase> {};

// A red wall in front and a green "gun" behind it on the weapon layer: the weapon camera, drawn later with
// its own depth clear, shows the gun through the wall.
TEST_P(CameraLayering, WeaponCameraDrawsOverTheWorld) {
    const LayeringCase& c = GetParam();
    MakeBox("wall", {0, 0, 0}, {2, 2, 0.2f}, Color::red());
    MakeBox("gun", {0, 0, 1.5f}, {0.5f, 0.5f, 0.5f}, Color::green(), false, kWeaponLayer);
    Camera* world = MakeCamera("world", {0, 0, -4}, {0, 0, 0, 1});
    // Bit n of the mask stands for layer n. Clearing bit 8 hides the gun from the world camera, so
    // that any green at the centre must come from the weapon camera.
    world->cullingMask = c.worldSeesWeaponLayer ? 0xFFFFFFFFu : ~(1u << kWeaponLayer);
    Camera* weapon = MakeCamera("weapon", {0, 0, -4});
    weapon->depth = 1;
    weapon->clearFlags = c.weaponClear;
    weapon->cullingMask = 1u << kWeaponLayer;
    weapon->fieldOfView = 50;
    weapon->SetEnabled(c.weaponCameraOn);

    const Bitmap frame = Frame();
    EXPECT_TRUE(Dominant(frame.Pixel(width / 2, height / 2), c.expected)) << c.name;
    // A disabled camera is not counted as rendered, so the count tells a camera that was skipped
    // from one that drew nothing visible.
    EXPECT_EQ(renderer->stats().cameras, c.weaponCameraOn ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraLayering,
    testing::Values(LayeringCase{"weapon camera over the world", true, CameraClearFlags::Depth, false, 'g'},
                    LayeringCase{"weapon camera off", false, CameraClearFlags::Depth, false, 'r'},
                    LayeringCase{"world depth kept hides the gun", true, CameraClearFlags::Nothing, false, 'r'},
                    LayeringCase{"world camera sees the layer, wall in front", false, CameraClearFlags::Depth,
                                 true, 'r'}),
    [](const auto& p) {
        std::string n = p.param.name;
        // Test names accept only letters, digits and underscores. Each other character is replaced
        // one for one, so a comma followed by a space gives two underscores. The cast to unsigned
        // char is needed because isalnum is undefined for negative values.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(GlRender, CamerasDrawInDepthOrderAndCullOffscreenMeshes) {
    MakeBox("near", {0, 0, 0}, {1, 1, 1}, Color::green());
    MakeBox("behind the camera", {0, 0, -20}, {1, 1, 1}, Color::green());
    Camera* late = MakeCamera("late", {0, 0, -4}, {0, 0, 1, 1});
    late->depth = 5;
    late->rect = {0.5f, 0, 0.5f, 1};  // right half
    Camera* early = MakeCamera("early", {0, 0, -4}, {1, 0, 0, 1});
    // The early camera clears the whole frame to red. Were it drawn after the late one, that clear
    // would wipe out the blue right half, so the blue pixel sampled below proves the order.
    early->depth = -1;  // enabled later but drawn first
    const Bitmap frame = Frame();
    EXPECT_TRUE(IsNear(frame.Pixel(5, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(IsNear(frame.Pixel(width - 5, 5), {0, 0, 255, 255}));
    // Both cameras stand at z = -4 and look along +Z, so the box at z = -20 is outside each view:
    // 1 box × 2 cameras = 2. The near box must not be culled by either.
    EXPECT_EQ(renderer->stats().meshesCulled, 2);  // the box behind, once per camera
}

TEST_F(GlRender, LitFacesFollowTheLightAndFogTakesDistantSurfaces) {
    SceneObject* box = MakeBox("box", {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, true);
    Camera* camera = MakeCamera("camera", {0, 0, -3});
    SceneObject* sun = SceneObject::Create("sun");
    auto* light = sun->AddComponent<Light>();
    RenderSettings& settings = peer.Statics<RenderSettings>();
    settings.ambientLight = {0.2f, 0.2f, 0.2f, 1};

    sun->transform().SetRotation(Quaternion::identity());  // shining along +Z, onto the face we see
    const Color32 facing = PixelAt(Frame(), *camera, {0, 0, -0.5f});
    // 0.5 × 1.2 = 0.6, and 0.6 × 255 = 153. The tolerance of 4 absorbs rounding in the shader and
    // the framebuffer.
    EXPECT_TRUE(IsNear(facing, {153, 153, 153, 255}, 4));  // 0.5 × (0.2 + 1)
    sun->transform().SetRotation(Quaternion::Euler(0, 180, 0));  // from behind: ambient only
    // With the light on the far side only the ambient part is left: 0.5 × 0.2 × 255 = 25.5, which
    // rounds to 26.
    EXPECT_TRUE(IsNear(PixelAt(Frame(), *camera, {0, 0, -0.5f}), {26, 26, 26, 255}, 4));
    // With the light out, the unfogged colour is the ambient 26 whatever the sun's direction,
    // which gives the last check a known value.
    light->intensity = 0;

    settings.fog = true;
    settings.fogColor = {0, 1, 1, 1};
    settings.fogStartDistance = 0.5f;
    settings.fogEndDistance = 1.f;  // the face is 2.5 m away: all fog
    EXPECT_TRUE(IsNear(PixelAt(Frame(), *camera, {0, 0, -0.5f}), {0, 255, 255, 255}));
    // Fog can be refused per material. The scene's fog stays on, yet the face returns to its
    // ambient colour.
    box->GetComponent<MeshRenderer>()->material->fog = false;
    EXPECT_TRUE(IsNear(PixelAt(Frame(), *camera, {0, 0, -0.5f}), {26, 26, 26, 255}, 4));
}

TEST_F(GlRender, RenderTextureHoldsWhatItsCameraSaw) {
    MakeBox("blue", {0, 0, 0}, {1, 1, 1}, {0, 0, 1, 1});
    Camera* icon = MakeCamera("icon camera", {0, 0, -3}, {1, 1, 1, 1});
    icon->targetTexture = std::make_shared<RenderTexture>(32, 24);
    // No camera draws to the screen yet; this frame is run only to fill the texture.
    Frame();
    const Bitmap picture = renderer->ReadPixels(*icon->targetTexture);
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 24);
    EXPECT_TRUE(IsNear(picture.Pixel(16, 12), {0, 0, 255, 255}));
    // The corner lies outside the box and shows the icon camera's white clear colour, so the
    // texture was cleared as well as drawn into.
    EXPECT_TRUE(IsNear(picture.Pixel(1, 1), {255, 255, 255, 255}));

    // The texture then shows on a surface seen by the screen camera.
    SceneObject* screen = MakeBox("screen", {0, 0, 10}, {4, 4, 0.1f}, Color::white());
    screen->GetComponent<MeshRenderer>()->material->mainTexture = icon->targetTexture;
    // The icon camera must draw before the main one, or the screen would show the texture as the
    // previous frame left it. The blue box also hides the screen from the icon camera: its
    // half-width over distance is 0.5 / 2.5 = 0.2, against 2 / 12.95, about 0.15, for the screen.
    // The picture therefore does not contain itself.
    icon->depth = -1;
    // This camera stands at z = 7, beyond the blue box and facing away from it, so blue at the
    // centre can only come through the texture.
    MakeCamera("main", {0, 0, 7});
    EXPECT_NE(renderer->NativeTextureHandle(*icon->targetTexture), 0u);
    const Bitmap frame = Frame();
    EXPECT_TRUE(Dominant(frame.Pixel(width / 2, height / 2), 'b'));
}

TEST_F(GlRender, MissingTextureLogsItsNameAndDrawsMagenta) {
    // The capture has to exist before the load, because the error is logged by Load itself and not
    // at the first draw.
    LogCapture log;
    SceneObject* box = MakeBox("crate", {0, 0, 0}, {1, 1, 1}, Color::white());
    auto texture = Texture::Load("textures/no-such-crate.png");
    // A failed load still returns a usable texture, so callers can assign it without testing for
    // null.
    EXPECT_TRUE(texture->isPlaceholder());
    EXPECT_EQ(log.Count("textures/no-such-crate.png", LogLevel::Error), 1u) << log.Dump();
    box->GetComponent<MeshRenderer>()->material->mainTexture = texture;
    MakeCamera("camera", {0, 0, -3});
    EXPECT_TRUE(IsNear(Frame().Pixel(width / 2, height / 2), {255, 0, 255, 255}));
}

TEST_F(GlRender, ABrokenShaderReportsItsInfoLog) {
    LogCapture log;
    // The vertex stage is valid and only the fragment stage names an undeclared variable. The
    // compiler's message must reach program.error with that name in it, while the log entry
    // carries the program's name.
    const auto program = RenderInternal::CompileProgram(
        "broken", "void main() { gl_Position = vec4(0.0); }",
        "out vec4 color; void main() { color = undefinedColour; }", false);
    EXPECT_FALSE(program);
    EXPECT_NE(program.error.find("undefinedColour"), std::string::npos) << program.error;
    EXPECT_EQ(log.Count("'broken'", LogLevel::Error), 1u) << log.Dump();
}

TEST_F(GlRender, EngineShadersAlsoCompileAsGlslEs300) {
    LogCapture log;
    for (bool es : {false, true}) {
        auto lit = RenderInternal::CompileProgram("lit", RenderInternal::Shaders::LitVertex,
                                                  RenderInternal::Shaders::LitFragment, es);
        auto sprite = RenderInternal::CompileProgram("sprite", RenderInternal::Shaders::SpriteVertex,
                                                     RenderInternal::Shaders::SpriteFragment, es);
        EXPECT_TRUE(lit) << (es ? "ES: " : "desktop: ") << lit.error;
        EXPECT_TRUE(sprite) << (es ? "ES: " : "desktop: ") << sprite.error;
        // The caller owns the compiled program and has to delete it while the GL context is
        // current.
        glDeleteProgram(lit.program);
        glDeleteProgram(sprite.program);
    }
}

TEST_F(GlRender, ResolutionChangesResizeTheFrame) {
    MakeCamera("camera", {0, 0, -3});
    EXPECT_EQ(Frame().width, width);
    // The new size is picked up by the next frame; the renderer is neither recreated nor told
    // separately.
    peer.Display().SetResolution(100, 50, false);
    const Bitmap frame = Frame();
    EXPECT_EQ(frame.width, 100);
    EXPECT_EQ(frame.height, 50);
    EXPECT_EQ(peer.Display().width, 100);
}

TEST_F(GlRender, ASteadyFrameAllocatesNothing) {
    // Twenty lit boxes form a grid five wide and four high: i = 7 gives x = 0 and y = -1. With the
    // blended pane, the particles and the line they bring the different drawing paths into one
    // frame.
    for (int i = 0; i < 20; ++i)
        MakeBox("box", {static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 3}, {0.5f, 0.5f, 0.5f},
                Color::white(), true);
    MakeBox("glass", {0, 0, 1}, {1, 1, 0.1f}, Color::white())
        ->GetComponent<MeshRenderer>()
        ->material->blend = BlendMode::Alpha;
    auto* ps = SceneObject::Create("sparks")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 300;
    auto* line = SceneObject::Create("laser")->AddComponent<LineRenderer>();
    line->positions = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    SceneObject::Create("sun")->AddComponent<Light>();
    MakeCamera("camera", {0, 0, -5});
    MakeCamera("weapon", {0, 0, -5})->clearFlags = CameraClearFlags::Depth;
    // The warm-up lets buffers grow to their working size and gives the emitter time to produce
    // particles: 300 per second over 10/60 s is about 50.
    for (int i = 0; i < 10; ++i) peer.RunFrame(1.f / 60);
    // Counting must begin after the warm-up, whose allocations are allowed. Only Render() is
    // measured, not the whole frame loop. The count covers operator new on this thread, so direct
    // malloc calls and other threads do not show.
    AllocationCounter counter;
    for (int i = 0; i < 10; ++i) renderer->Render();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(renderer->stats().particles, 0);
    EXPECT_EQ(renderer->stats().lineSegments, 2 * 2);  // two segments, two cameras
}

TEST(NullRenderer, HeadlessRunsDrawNothingAndTakeNoScreenshots) {
    Peer peer{PeerOptions{"headless"}};
    PeerScope scope{peer};
    RenderOptions options;
    options.headless = true;
    RenderSystem* renderer = peer.AddSystem(RenderSystem::Create(options));
    ASSERT_TRUE(renderer->headless());
    MakeBox("box", {}, {1, 1, 1}, Color::white());
    MakeCamera("camera", {0, 0, -3});
    LogCapture log;
    // The request is refused at once with a warning that names the file, instead of being left
    // pending for a frame that will not be captured.
    EXPECT_FALSE(renderer->RequestScreenshot("never.png"));
    peer.RunFrame(1.f / 60);
    EXPECT_TRUE(renderer->lastCapture().empty());
    EXPECT_EQ(log.Count("never.png", LogLevel::Warning), 1u);
    // No window stands behind a headless renderer, so code that uses the native context has to
    // accept a null one.
    EXPECT_EQ(renderer->nativeContext().window, nullptr);
}

}  // namespace
