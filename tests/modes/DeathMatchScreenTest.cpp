// The deathmatch screen over the test map, drawn offscreen: the clock, the kill feed of real kills among
// seven bots, the score pop-up of a kill by the local player and the score board open.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/Bitmap.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiOverlay.h"
#include "game/hud/KillFeedManager.h"
#include "netcode/NetworkServer.h"
#include "tests/modes/DeathMatchPeers.h"
#include "tests/support/OffscreenRenderer.h"

namespace Korvane {
namespace {

using Engine::Color32;
using Engine::Peer;
using Netcode::Testing::In;

// Plays a match with bots until a first kill shows in the feed, then triggers the pop-up and opens
// the board so that one captured frame holds all the parts. The renderer, the UI and the match
// settings are in place before StartMatch. Values are checked through DeathMatch and looks through
// the colours found in areas of the frame, since a widget with the right text can still be drawn
// wrongly or not at all.
class DeathMatchScreen : public testing::Test, public Testing::DeathMatchPeers {};

TEST_F(DeathMatchScreen, ClockKillFeedScorePopUpAndBoard) {
    constexpr int Width = 960, Height = 540;
    Peer& host = AddDevice("host");
    std::string error;
    Engine::RenderSystem* renderer = In(host, [&] { return TestSupport::AddOffscreenRenderer(host, Width, Height, &error); });
    ASSERT_NE(renderer, nullptr) << error;
    In(host, [&] {
        Engine::Ui::AttachUiToRenderer(host, *renderer);
        DeathMatch::BOTCount() = 7;
        // Ten minutes, so the match cannot end during the wait of up to two minutes for a kill.
        DeathMatch::ServerTotalMatchTime() = 600;
    });
    StartMatch({&host});
    DeathMatch* mode = Mode(host);
    ASSERT_NE(mode, nullptr);
    auto feedShowing = [&] {
        for (auto& row : mode->killFeedManager->KillFeeds)
            if (row->sceneObject().activeSelf()) return true;
        return false;
    };
    // 120 * 60 = 7200 steps is the upper limit; the loop stops at the first row showing.
    for (int i = 0; i < 120 * 60 && !feedShowing(); ++i) net.Step();
    ASSERT_TRUE(feedShowing()) << "no kill in two minutes";
    In(host, [&] {
        // What the server sends the killer's device after a kill.
        auto* local = Netcode::NetworkSystem::Of(host).client().localPlayer();
        // Called directly so that the pop-up does not depend on the idle local player making a
        // kill.
        mode->TargetShowKillAddScore(Netcode::NetworkSystem::Of(host).server().FindConnection(0), local, mode->ScoreEachKill);
        mode->OpenAndUpdateScoreBoard();
    });
    net.Step(12);

    const auto file = std::filesystem::path(KORVANE_TEST_OUTPUT_DIR) / "deathmatch_screen.png";
    // An image left by an earlier run would otherwise satisfy the exists check below.
    std::filesystem::remove(file);
    ASSERT_TRUE(In(host, [&] { return renderer->RequestScreenshot(file); }));
    // The request is only carried out when a frame is drawn, so lastCapture is read after this
    // step.
    net.Step();
    const Engine::Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, Width);
    EXPECT_TRUE(std::filesystem::exists(file));

    // One matching pixel is enough, which keeps the test independent of exact glyph shapes. The
    // right and bottom edges are not included.
    auto any = [&](int x0, int y0, int x1, int y1, auto&& test) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (test(frame.Pixel(x, y))) return true;
        return false;
    };
    auto white = [](Color32 c) { return c.r > 220 && c.g > 220 && c.b > 220; };
    // Yellow and orange overlap, at 255, 150, 30 for example, so it is the area searched that
    // tells a feed row from the pop-up.
    auto yellow = [](Color32 c) { return c.r > 200 && c.g > 140 && c.b < 90; };
    auto orange = [](Color32 c) { return c.r > 200 && c.g > 100 && c.g < 170 && c.b < 60; };
    // Rows of the bitmap run down from the top; the UI's 1080 lines map onto 540.
    EXPECT_TRUE(any(Width / 2 - 50, 14, Width / 2 + 50, 48, white)) << "the clock";
    EXPECT_TRUE(any(Width - 400, 15, Width - 15, 42, yellow)) << "a weapon in the kill feed";
    EXPECT_TRUE(any(Width / 2 - 100, Height / 2 + 55, Width / 2 + 100, Height / 2 + 95, orange)) << "the score pop-up";
    // Seven bots and the local player.
    EXPECT_EQ(In(host, [&] { return mode->scoreBoardPlayerInstances.size(); }), 8u);
    const Color32 board = frame.Pixel(Width / 2 + 150, Height / 2 + 170);
    // A sum under 120 means less than 40 a channel on average.
    EXPECT_LT(board.r + board.g + board.b, 120) << "the board's dark panel";
    EXPECT_EQ(In(host, [&] { return mode->TimeUI->text(); }), DeathMatch::FormatClock(mode->TimeLeft.value()));
}

}  // namespace
}  // namespace Korvane
