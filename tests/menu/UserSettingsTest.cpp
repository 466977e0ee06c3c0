// The player's settings: loaded once, applied to the display, the audio, the frame loop and the mouse, and
// saved back; stored values that do not fit fall back to their defaults with a log line.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "apps/korvane/AppLoop.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/RenderSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"
#include "game/hud/ShowFPS.h"
#include "game/menu/PrefsKeys.h"
#include "game/menu/UserSettings.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using Korvane::UI::UserSettings;
using Res = UserSettings::Resolution;
using Rate = UserSettings::TargetFrameRate;

namespace {

// Each test owns a temporary folder with one prefs file. Replacing the peer while keeping that
// file stands for closing the game and starting it again, and the log capture runs on across such
// launches.
class UserSettingsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path prefsFile;
    std::unique_ptr<TestSupport::TestPeer> peer;
    std::unique_ptr<PeerScope> scope;
    LogCapture log;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/korvane-settings-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        prefsFile = dir / "prefs.json";
    }
    void TearDown() override {
        // The scope refers to the peer and goes first. The peer writes its store as it goes away,
        // so it must be gone before the folder is removed.
        scope.reset();
        peer.reset();
        std::filesystem::remove_all(dir);
    }

    // A new process on a screen of w × h: the store comes back from the file.
    void Launch(int w = 2400, int h = 1080) {
        // The old peer is dropped before the new one is built, because its last write has to be in
        // the file when the new one reads it. Assigning the new peer directly would build it
        // first.
        scope.reset();
        peer.reset();
        peer = std::make_unique<TestSupport::TestPeer>(PeerOptions{"settings", prefsFile});
        scope = std::make_unique<PeerScope>(*peer);
        // Set before UserSettings is added, because the first load records the current size as the
        // original resolution, and later sizes are worked out from that.
        peer->Display().SetResolution(w, h, false);
        // The counter exists before the settings load, since loading them switches it on or off.
        auto* counter = SceneObject::Create("FPS")->AddComponent<ShowFPS>();
        (void)counter;
        SceneObject::Create("UserSettings")->AddComponent<UserSettings>();
        peer->RunFrame(1.f / 60);
    }
    // The written values are not applied here, as this peer has already loaded its settings. They
    // take effect at the next Launch, which reads them back from the file.
    void Store(const std::function<void(KeyValueStore&)>& write) {
        Launch();
        write(peer->Prefs());
        peer->Prefs().Save();
    }
    float MouseScale() { return Input::state().GetAxisDefinition("Mouse X")->mouseScale; }
};

TEST_F(UserSettingsTest, FirstLaunchAppliesTheDefaultsAndLeavesVolumeAndQuality) {
    Launch(2400, 1080);
    const auto& s = UserSettings::Current();
    EXPECT_EQ(s.ResolutionCache, Res::_720p);
    // The width keeps the shape of the screen: 720 × 2400 / 1080 = 1600.
    EXPECT_EQ(peer->Display().width, 1600);
    EXPECT_EQ(peer->Display().height, 720);
    EXPECT_EQ(peer->Display().targetFrameRate, 60);
    EXPECT_FALSE(s.IsShowFPSCache);
    ASSERT_TRUE(ShowFPS::Singleton());
    EXPECT_FALSE(ShowFPS::Singleton()->sceneObject().activeSelf());
    // No key is stored for quality or volume. Level 2 and full volume are also what the fallback
    // test at the end expects for bad entries.
    EXPECT_EQ(peer->Display().qualityLevel, 2);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.f);
    // Put the other way round, the default scale is 0.1 / 15, about 0.0067.
    EXPECT_FLOAT_EQ(MouseScale() * 15.f, 0.1f);  // degrees per count at sensitivity 1
    EXPECT_TRUE(log.Contains("Original Resolution Saved, w: 2400, h: 1080"));
    EXPECT_TRUE(log.Contains("UserSettings.SetResolution(), w: 1600, h: 720"));
    EXPECT_TRUE(log.Contains("UserSettings.LoadUserSetting()"));

    SceneObject::Create("Another")->AddComponent<UserSettings>();  // later ones load nothing
    EXPECT_EQ(log.Count("UserSettings.LoadUserSetting()"), 1u);
}

TEST_F(UserSettingsTest, EverySettingRoundTripsThroughTheStoreAndIsApplied) {
    Launch(2400, 1080);
    auto& s = UserSettings::Current();
    // Each value differs from what a first launch gives (level 2, 720p, volume 1, 60 frames,
    // counter off, scale about 0.0067), so a setting lost on the way cannot pass by luck.
    s.QaulityLevelCache = 0;
    s.ResolutionCache = Res::_480p;
    s.MasterVolumeCache = 0.25f;
    s.TargetFrameRateCahce = Rate::f30;
    s.IsShowFPSCache = true;
    s.MouseAxisScaleCache = 0.02f;
    UserSettings::SaveAndApplyUserSetting();
    // Applied at once…
    EXPECT_EQ(peer->Display().qualityLevel, 0);
    EXPECT_EQ(peer->Display().height, 480);
    EXPECT_EQ(peer->Display().width, 1066);  // 2400 / 1080 × 480, truncated
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
    EXPECT_EQ(peer->Display().targetFrameRate, 30);
    EXPECT_TRUE(ShowFPS::Singleton()->sceneObject().activeSelf());
    EXPECT_FLOAT_EQ(MouseScale(), 0.02f);

    // …and again in the next process, from the file.
    Launch(2400, 1080);
    // Fetched again instead of using s, which was taken before the peer was replaced.
    const auto& t = UserSettings::Current();
    EXPECT_EQ(t.QaulityLevelCache, 0);
    EXPECT_EQ(peer->Display().qualityLevel, 0);
    EXPECT_EQ(t.ResolutionCache, Res::_480p);
    EXPECT_EQ(peer->Display().width, 1066);
    EXPECT_FLOAT_EQ(t.MasterVolumeCache, 0.25f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
    EXPECT_EQ(t.TargetFrameRateCahce, Rate::f30);
    EXPECT_EQ(peer->Display().targetFrameRate, 30);
    EXPECT_TRUE(t.IsShowFPSCache);
    EXPECT_TRUE(ShowFPS::Singleton()->sceneObject().activeSelf());
    EXPECT_FLOAT_EQ(MouseScale(), 0.02f);

    auto& u = UserSettings::Current();
    u.IsShowFPSCache = false;
    u.TargetFrameRateCahce = Rate::Default;
    UserSettings::SaveAndApplyUserSetting();
    EXPECT_FALSE(peer->Prefs().HasKey(PrefsKeys::IsShowFPS));  // deleted, not stored as 0
    // -1 stands for no chosen rate; the frame loop then runs at its platform default, as the next
    // test checks.
    EXPECT_EQ(peer->Display().targetFrameRate, -1);
}

TEST_F(UserSettingsTest, TheFrameLoopRunsAtTheChosenRateAndTheRendererAtTheChosenQuality) {
    Launch();
    auto& s = UserSettings::Current();
    s.TargetFrameRateCahce = Rate::f30;
    s.QaulityLevelCache = 0;
    UserSettings::SaveAndApplyUserSetting();
    App::LoopOptions loop;
    loop.fast = true;  // frames of one period each on the virtual clock
    // The limit is compared with the peer's running frame count, not with frames run by this loop,
    // so the frames already spent in Launch are added.
    loop.frames = peer->time().frameCount + 30;
    const double before = peer->time().unscaledTime;
    ASSERT_EQ(App::RunLoop(*peer, nullptr, loop), 0);
    EXPECT_NEAR(peer->time().unscaledTime - before, 1.0, 1e-4);  // 30 frames of 1/30 s
    EXPECT_DOUBLE_EQ(App::FramePeriod(*peer, loop), 1.0 / 30);
    loop.frameRate = 90;  // the command line wins
    EXPECT_DOUBLE_EQ(App::FramePeriod(*peer, loop), 1.0 / 90);
    // Zero means the command line gave no rate, so the player's setting decides again.
    loop.frameRate = 0;
    s.TargetFrameRateCahce = Rate::Default;
    UserSettings::SaveAndApplyUserSetting();
    EXPECT_DOUBLE_EQ(App::FramePeriod(*peer, loop), 1.0 / App::PlatformDefaultFrameRate);

    // What the renderer reads from the display's level.
    const RenderQuality low = RenderQuality::ForLevel(peer->Display().qualityLevel);
    // The level goes from 0 to 2 on the same peer; low is a copy and keeps the values of level 0
    // for the comparison.
    s.QaulityLevelCache = 2;
    UserSettings::SaveAndApplyUserSetting();
    const RenderQuality high = RenderQuality::ForLevel(peer->Display().qualityLevel);
    EXPECT_LT(low.shadowMapSize, high.shadowMapSize);
    EXPECT_LT(low.drawDistance, high.drawDistance);
}

TEST_F(UserSettingsTest, ResolutionsFollowTheRecordedScreen) {
    struct Case {
        Res res;
        int width, height;
    };
    // The setting gives the height and the 20:9 screen gives the width: 1440 × 20 / 9 = 3200,
    // larger than the screen itself, and 144 × 20 / 9 = 320. Native is the recorded size
    // unchanged.
    const Case cases[] = {{Res::_720p, 1600, 720}, {Res::_1080p, 2400, 1080}, {Res::native, 2400, 1080},
                          {Res::_1440p, 3200, 1440}, {Res::_144p, 320, 144}};
    Launch(2400, 1080);
    for (const auto& c : cases) {
        UserSettings::SetResolution(c.res);  // never compounds: always from the recorded 2400 × 1080
        EXPECT_EQ(peer->Display().width, c.width) << UserSettings::Name(c.res);
        EXPECT_EQ(peer->Display().height, c.height) << UserSettings::Name(c.res);
    }
}

TEST_F(UserSettingsTest, ANewResolutionRevertsTheCustomTouchLayout) {
    Launch();
    peer->Prefs().SetInt(PrefsKeys::TouchButtonCustomize, 1);
    // The comparison is with the stored resolution, not with the 720p in use since launch. That is
    // why the layout survives although the display size changes.
    UserSettings::Current().ResolutionCache = Res::native;
    UserSettings::SaveAndApplyUserSetting();  // no key stored and native: the same as 0
    EXPECT_TRUE(peer->Prefs().HasKey(PrefsKeys::TouchButtonCustomize));
    // Native is stored by now, so 360p counts as a change, and the touch key is deleted.
    UserSettings::Current().ResolutionCache = Res::_360p;
    UserSettings::SaveAndApplyUserSetting();
    EXPECT_FALSE(peer->Prefs().HasKey(PrefsKeys::TouchButtonCustomize));
    // Put back so that the last save can show the difference: 360p is already stored, nothing
    // changes, and the key stays.
    peer->Prefs().SetInt(PrefsKeys::TouchButtonCustomize, 1);
    UserSettings::SaveAndApplyUserSetting();  // the same resolution again
    EXPECT_TRUE(peer->Prefs().HasKey(PrefsKeys::TouchButtonCustomize));
}

TEST_F(UserSettingsTest, StoredValuesThatDoNotFitFallBackToTheirDefaultsWithALogLine) {
    struct Case {
        const char* key;
        std::function<void(KeyValueStore&)> write;
    };
    // Values fail in two ways: a number out of range, such as level 7 or volume 4, or the wrong
    // type, such as text for a level or 2.5 for a resolution.
    const Case cases[] = {
        {PrefsKeys::QaulityLevel, [](KeyValueStore& p) { p.SetInt(PrefsKeys::QaulityLevel, 7); }},
        {PrefsKeys::QaulityLevel, [](KeyValueStore& p) { p.SetString(PrefsKeys::QaulityLevel, "High"); }},
        {PrefsKeys::Resolution, [](KeyValueStore& p) { p.SetInt(PrefsKeys::Resolution, -2); }},
        {PrefsKeys::Resolution, [](KeyValueStore& p) { p.SetFloat(PrefsKeys::Resolution, 2.5f); }},
        {PrefsKeys::MasterVolume, [](KeyValueStore& p) { p.SetFloat(PrefsKeys::MasterVolume, 4.f); }},
        {PrefsKeys::MasterVolume, [](KeyValueStore& p) { p.SetString(PrefsKeys::MasterVolume, "loud"); }},
        {PrefsKeys::TargetFrameRate, [](KeyValueStore& p) { p.SetInt(PrefsKeys::TargetFrameRate, 13); }},
        {PrefsKeys::MouseAxisScale, [](KeyValueStore& p) { p.SetFloat(PrefsKeys::MouseAxisScale, -1.f); }},
    };
    for (const auto& c : cases) {
        scope.reset();
        peer.reset();  // a peer going away writes its store: gone before the file is
        // Starting without a file means that only this case's key is stored, so the other settings
        // must come out at their defaults.
        std::filesystem::remove(prefsFile);
        Store(c.write);
        // Store launches a peer of its own. Clearing here makes sure that the line found below
        // comes from the launch that reads the bad value.
        log.Clear();
        Launch(2400, 1080);
        const auto& s = UserSettings::Current();
        EXPECT_TRUE(log.Contains(std::string("the stored ") + c.key)) << c.key << "\n" << log.Dump();
        // The whole set is checked in each case, not just the bad key, because one bad entry must
        // not disturb the other settings.
        EXPECT_EQ(s.QaulityLevelCache, 2) << c.key;
        EXPECT_EQ(peer->Display().qualityLevel, 2) << c.key;
        EXPECT_EQ(s.ResolutionCache, Res::_720p) << c.key;
        EXPECT_EQ(peer->Display().height, 720) << c.key;
        EXPECT_FLOAT_EQ(AudioListener::volume(), 1.f) << c.key;
        EXPECT_EQ(peer->Display().targetFrameRate, 60) << c.key;
        EXPECT_FLOAT_EQ(MouseScale(), UserSettings::DefaultMouseAxisScale) << c.key;
    }
}

}  // namespace
