// The damage arc drawn on screen points at the attacker: a hit from ahead lights the top of the ring, from
// the right its right side, from behind its bottom and from the left its left side. Read from the pixels
// of an offscreen frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiOverlay.h"
#include "game/hud/MatchHud.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using namespace Engine;

struct Side {
    const char* name;
    Vector3 attack;  // from the player toward the attacker; the player faces +Z
    int dx, dy;      // where on the ring the arc must show, in screen directions (y up)
};

class DamageArcOnScreen : public testing::TestWithParam<Side> {};

TEST_P(DamageArcOnScreen, PointsAtTheAttacker) {
    constexpr int Width = 480, Height = 270;
    TestSupport::TestPeer peer({"arc"});
    PeerScope scope(peer);
    std::string error;
    RenderSystem* renderer = TestSupport::AddOffscreenRenderer(peer, Width, Height, &error);
    ASSERT_NE(renderer, nullptr) << error;
    Ui::AttachUiToRenderer(peer, *renderer);
    SceneObject* cameraObject = SceneObject::Create("Camera");
    cameraObject->AddComponent<Camera>()->backgroundColor = Color::black();
    SceneObject* player = SceneObject::Create("Player");
    MatchHud hud = BuildMatchHud();
    hud.damageIndicator->Offset = 0;
    hud.damageIndicator->Setup(player->transform());
    peer.RunFrame(1.f / 60);
    hud.damageIndicator->VisualizeAttackDirection(GetParam().attack, 0.5f, false);
    for (int i = 0; i < 2; ++i) peer.RunFrame(1.f / 60);

    const auto file = std::filesystem::path(KORVANE_TEST_OUTPUT_DIR) / (std::string("damage_arc_") + GetParam().name + ".png");
    ASSERT_TRUE(renderer->RequestScreenshot(file));
    peer.RunFrame(1.f / 60);
    const Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, Width);

    // The ring is 420 UI units across at 1080 lines: its middle lies this many pixels from the centre.
    const float radius = (210.f - 9.f) * Height / 1080.f;
    auto red = [&](int dx, int dy) {
        const int x = Width / 2 + static_cast<int>(dx * radius);
        const int y = Height / 2 - static_cast<int>(dy * radius);  // bitmap rows run down
        const Color32 c = frame.Pixel(x, y);
        return c.r > 120 && c.g < 60 && c.b < 60;
    };
    const Side& side = GetParam();
    EXPECT_TRUE(red(side.dx, side.dy)) << side.name << ": no arc on the attacker's side";
    EXPECT_FALSE(red(-side.dx, -side.dy)) << side.name << ": an arc on the opposite side";
    EXPECT_FALSE(red(side.dy, side.dx)) << side.name;
    EXPECT_FALSE(red(-side.dy, -side.dx)) << side.name;
}

INSTANTIATE_TEST_SUITE_P(FourSides, DamageArcOnScreen,
                         testing::Values(Side{"ahead", {0, 0, 1}, 0, 1}, Side{"right", {1, 0, 0}, 1, 0},
                                         Side{"behind", {0, 0, -1}, 0, -1}, Side{"left", {-1, 0, 0}, -1, 0}),
                         [](const testing::TestParamInfo<Side>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace Korvane
