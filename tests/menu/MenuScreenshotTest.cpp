// The menu drawn offscreen and read back at each step of a first start: the name prompt, the main
// menu, the profile, the news with a picture downloaded from a server on 127.0.0.1 (and a tile whose
// picture is missing keeping its placeholder), and the loading screen of a map. The PNGs stay in the
// build folder for people to look at.
#include <httplib.h>

#include <fstream>

#include "game/account/News.h"
#include "game/net/LoadingScreenManager.h"
#include "tests/menu/MenuFixture.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/LoopbackHttpServer.h"

namespace Korvane::MenuTesting {

namespace {

class PictureServer {
public:
    explicit PictureServer(std::string png) : png_(std::move(png)) {
        http_.routes().Get("/news/range.png", [this](const httplib::Request&, httplib::Response& r) { r.set_content(png_, "image/png"); });
        http_.Start();
    }
    std::string Url(const std::string& path) const { return http_.Url(path); }

private:
    std::string png_;
    TestSupport::LoopbackHttpServer http_;  // last: stops before what its routes use goes away
};

}  // namespace

class MenuScreenshots : public MenuTest {
protected:
    const Bitmap& Capture(const std::string& file) {
        game->renderer->RequestCapture();
        Frame();
        const Bitmap& frame = game->renderer->lastCapture();
        EXPECT_TRUE(frame.WritePng(TestSupport::BuildFolder() / file));
        return frame;
    }
    // A pixel at UI units from the bottom left (the window is half the reference size).
    static Color32 At(const Bitmap& frame, float ux, float uy) {
        return frame.Pixel(static_cast<int>(ux * 0.5f), frame.height - 1 - static_cast<int>(uy * 0.5f));
    }
    static int Brightness(Color32 c) { return c.r + c.g + c.b; }
};

TEST_F(MenuScreenshots, NamePromptMainMenuProfileNewsAndLoadingScreen) {
    std::ifstream in(Engine::Resources::AssetsRoot() / "pictures" / "ShootingRangePreview.png", std::ios::binary);
    PictureServer pictures(std::string((std::istreambuf_iterator<char>(in)), {}));
    auto body = [](const std::string& text, const std::string& img) {
        return nlohmann::json{{"body", text}, {"img", img}, {"link", ""}}.dump();
    };
    storage->ReplaceNews({
        {"n1", now - 60, "The range is open", body("Practise on the shooting range against moving targets.", pictures.Url("/news/range.png"))},
        {"n2", now - 120, "Season one", body("New maps and weapons are on their way.", pictures.Url("/news/missing.png"))},
    });

    Launch(true);
    ASSERT_NE(game->renderer, nullptr);
    Frames(6);
    const Bitmap& prompt = Capture("menu_name_prompt.png");
    // The window in the middle is lighter than the dimmed menu around it.
    EXPECT_GT(Brightness(At(prompt, 960, 540 + 180)), Brightness(At(prompt, 1500, 540)));

    Type("Ace");
    Key(KeyCode::Return);
    Click(Find("Confirm"));
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); }));
    ASSERT_TRUE(PumpUntil([&] {
        return Account::News::cachedNews().has_value() && PictureDownloader::Of(game->peer)->pending() == 0 &&
               Account::NewsGrid::imageCache().size() == 1;
    })) << "the news and its picture arrive";
    Frames(30);
    const Bitmap& menu = Capture("menu_main.png");
    EXPECT_GT(At(menu, 66, 540).r, 200) << "the accent stripe";
    EXPECT_GT(Brightness(At(menu, 380, 1080 - 230 - 39)), 120) << "the first entry's button";

    Click(Find("Profile"));
    const Bitmap& profile = Capture("menu_profile.png");
    // The avatar picture (orange rim) at the top left of the panel.
    Color32 avatar = At(profile, 450, 795);
    EXPECT_GT(avatar.r, 150);

    Key(KeyCode::Escape);
    Click(Find("News"));
    const Bitmap& news = Capture("menu_news.png");
    // The first tile's picture (sky blue at its top) and the second's placeholder (dark grey).
    Color32 sky = At(news, 260 + 15 + 240 + 20, 1080 - 180 - 10 - 30 - 60);
    EXPECT_GT(sky.b, 150) << "the downloaded picture is shown";
    Color32 placeholder = At(news, 260 + 15 + 100 + 20, 1080 - 180 - 10 - 300 - 20 - 150);
    EXPECT_LT(Brightness(placeholder), 200) << "the missing picture keeps the placeholder";

    auto* loading = UI::LoadingScreenManager::singleton();
    ASSERT_NE(loading, nullptr);
    loading->Open("Shooting Range", "Single player", UI::LoadingScreenManager::PictureNamed("ShootingRangePreview"));
    Frame();
    const Bitmap& screen = Capture("menu_loading.png");
    EXPECT_GT(At(screen, 300, 800).b, 150) << "the map's sky fills the screen";
}

}  // namespace Korvane::MenuTesting
