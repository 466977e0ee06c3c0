// The pause menu: what it shows with nothing stored, how field and slider follow each other, that closing
// saves and applies, the keys and button that open it, and the frame counter.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"
#include "engine/ui/Widgets.h"
#include "game/control/ControlLocks.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/PauseMenu.h"
#include "game/hud/ShowFPS.h"
#include "game/menu/PrefsKeys.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using Tessary::Control::GameControllerManager;

namespace {

// Each test gets its own peer, and with it its own preferences, and starts with the menu built and
// one frame run. As in the HUD fixture, peer has to stay declared before scope.
class PauseMenuTest : public ::testing::Test {
protected:
    TestSupport::TestPeer peer{PeerOptions{"pause"}};
    PeerScope scope{peer};
    PauseMenu* menu = nullptr;

    void SetUp() override {
        Scene::BuildScope build(Peer::Current().scene());
        menu = BuildPauseMenu();
        Frame();
    }
    void Frame(float dt = 1.f / 60.f) { peer.RunFrame(dt); }
    bool Open() const { return menu->sceneObject().activeSelf(); }
    // Events only count from the next frame, so the press and the release each get one. Without
    // the second frame the key would still be held, and the next Press of it would not be a new
    // press.
    void Press(KeyCode key) {
        Input::state().KeyDown(key);
        Frame();
        Input::state().KeyUp(key);
        Frame();
    }
};

TEST_F(PauseMenuTest, WithNothingStoredItShowsTheDefaults) {
    EXPECT_FALSE(Open());
    // Checked before the menu is opened or closed, since closing is what writes the preferences.
    for (const char* key : {PrefsKeys::Sensitivity, PrefsKeys::ADSSensitivity, PrefsKeys::AimAssistLevel,
                            PrefsKeys::AutoADSWhileFire}) {
        EXPECT_FALSE(peer.Prefs().HasKey(key)) << key << ": building the menu stores nothing";
    }
    EXPECT_FALSE(PauseMenu::IsPauseMenuLockControl());
    Press(KeyCode::Escape);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(PauseMenu::IsPauseMenuLockControl());
    EXPECT_EQ(menu->sensitiveInputField->text(), "1");
    EXPECT_FLOAT_EQ(menu->sensitiveSlider->value(), 1.f);
    EXPECT_EQ(menu->ADSSensitiveInputField->text(), "0.7");
    EXPECT_FLOAT_EQ(menu->ADSSensitiveSlider->value(), 0.7f);
    EXPECT_EQ(menu->aimAssistDropdown->value(), 2);
    EXPECT_TRUE(menu->AutoADSSwitch->isOn());
    // The same key toggles the menu, and the control lock goes with it.
    Press(KeyCode::Escape);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(PauseMenu::IsPauseMenuLockControl());
}

TEST_F(PauseMenuTest, FieldAndSliderFollowEachOtherAndTextThatIsNoNumberCountsAsZero) {
    Press(KeyCode::Escape);
    // Each side is written from code and read on the other with no frame in between, so the two
    // are linked by callbacks that run inside the setters.
    menu->sensitiveSlider->SetValue(2.5f);
    EXPECT_EQ(menu->sensitiveInputField->text(), "2.5");
    menu->sensitiveInputField->SetText("3.25");
    EXPECT_FLOAT_EQ(menu->sensitiveSlider->value(), 3.25f);
    menu->ADSSensitiveInputField->SetText("abc");
    EXPECT_FLOAT_EQ(menu->ADSSensitiveSlider->value(), PauseMenu::ADSSensitivityMin);  // 0, limited by the slider
    // The slider limits what the field passes on, so a typed 99 arrives as SensitivityMax.
    menu->sensitiveInputField->SetText("99");
    EXPECT_FLOAT_EQ(menu->sensitiveSlider->value(), PauseMenu::SensitivityMax);
}

TEST_F(PauseMenuTest, ClosingSavesAndAppliesToTheControls) {
    auto& prefs = peer.Prefs();
    // The pad has to be connected before its button events can count.
    Input::state().GamepadConnected(0);
    Input::state().GamepadButtonDown(0, GamepadButton::Start);
    Frame();
    ASSERT_TRUE(Open());  // the gamepad's Start button opens it too
    // Only queued here. It takes effect in the first frame that Press runs below.
    Input::state().GamepadButtonUp(0, GamepadButton::Start);
    menu->sensitiveInputField->SetText("1.8");
    menu->ADSSensitiveInputField->SetText("0.4");
    menu->aimAssistDropdown->SetValue(0);
    menu->AutoADSSwitch->SetIsOn(false);
    EXPECT_FALSE(prefs.HasKey(PrefsKeys::Sensitivity));  // nothing is saved while it is open
    Press(KeyCode::Escape);
    ASSERT_FALSE(Open());
    EXPECT_FLOAT_EQ(prefs.GetFloat(PrefsKeys::Sensitivity), 1.8f);
    EXPECT_FLOAT_EQ(prefs.GetFloat(PrefsKeys::ADSSensitivity), 0.4f);
    // The fallback of -1 tells a stored 0 from a missing key. With a fallback of 0 the check would
    // pass even if nothing had been saved.
    EXPECT_EQ(prefs.GetInt(PrefsKeys::AimAssistLevel, -1), 0);
    EXPECT_EQ(prefs.GetInt(PrefsKeys::AutoADSWhileFire, -1), 0);
    // Closing also passes the values on to the controls, so they count without a restart or a new
    // read of the preferences.
    const auto& look = GameControllerManager::State();
    EXPECT_FLOAT_EQ(look.SensitivitySetting, 1.8f);
    EXPECT_FLOAT_EQ(look.ADSSensitivitySetting, 0.4f);
    EXPECT_EQ(look.AimAssitingLevel, 0);
    // Level 0 goes with a multiplier of 0.2, while the runtime multiplier stands at 1.
    EXPECT_FLOAT_EQ(look.AimAssitingMultiplier, 0.2f);
    EXPECT_FLOAT_EQ(look.AimAssitingMultiplierRuntime, 1.f);

    Press(KeyCode::Escape);  // reopening shows what was saved
    EXPECT_EQ(menu->sensitiveInputField->text(), "1.8");
    EXPECT_FALSE(menu->AutoADSSwitch->isOn());
}

TEST_F(PauseMenuTest, StoredValuesThatDoNotFitShowTheDefaultsWithALogLine) {
    LogCapture log;
    auto& prefs = peer.Prefs();
    // Three kinds of misfit: a number far out of range, text where a number belongs, and a level
    // the dropdown doesn't offer. Each falls back on its own and logs its own line.
    prefs.SetFloat(PrefsKeys::Sensitivity, 1e9f);
    prefs.SetString(PrefsKeys::ADSSensitivity, "fast");
    prefs.SetInt(PrefsKeys::AimAssistLevel, 9);
    Press(KeyCode::Escape);
    EXPECT_EQ(menu->sensitiveInputField->text(), "1");
    EXPECT_EQ(menu->ADSSensitiveInputField->text(), "0.7");
    EXPECT_EQ(menu->aimAssistDropdown->value(), 2);
    EXPECT_TRUE(log.Contains("the stored Sensitivity"));
    EXPECT_TRUE(log.Contains("the stored ADSSensitivity"));
    EXPECT_TRUE(log.Contains("the stored AimAssistLevel"));
    // The menu saves what it shows, so the defaults replace the misfits: 1e9 becomes 1 and level 9
    // becomes 2.
    Press(KeyCode::Escape);  // closing stores the sound values
    EXPECT_FLOAT_EQ(prefs.GetFloat(PrefsKeys::Sensitivity), 1.f);
    EXPECT_EQ(prefs.GetInt(PrefsKeys::AimAssistLevel), 2);
}

// Needs no menu, so it makes its own peer instead of using the fixture.
TEST(ShowFPSTest, TheCounterSmoothsTheFrameTime) {
    TestSupport::TestPeer peer{PeerOptions{"fps"}};
    PeerScope scope{peer};
    // No instance exists yet, so the request has to be kept outside the component until one
    // starts.
    ShowFPS::Switch(true);  // the settings asked for it before the counter started
    auto* counter = SceneObject::Create("FPS")->AddComponent<ShowFPS>();
    counter->fpsText = Ui::CreateText(Ui::CreateCanvas("Overlay")->sceneObject().GetComponent<Ui::RectTransform>(), "");
    // Each frame removes a tenth of the remaining difference. After 300 frames the factor 0.9^300
    // leaves practically nothing of the starting value.
    for (int i = 0; i < 300; ++i) peer.RunFrame(1.f / 60);
    EXPECT_EQ(counter->fpsText->text(), "60");
    const float before = counter->deltaTime;
    peer.RunFrame(0.5f);
    // With before at about 0.0167, one frame of 0.5 s moves the average to about 0.065, not to
    // 0.5.
    EXPECT_NEAR(counter->deltaTime, before + (0.5f - before) * 0.1f, 1e-6f);  // a tenth of the difference
    EXPECT_EQ(ShowFPS::ShownRate(1.f / 60), 60);
    EXPECT_EQ(ShowFPS::ShownRate(0.021f), 48);  // 47.6 rounded up

    // Unlike the HUD singletons, where the newer copy wins, here the first one stays.
    SceneObject::Create("FPS2")->AddComponent<ShowFPS>();  // a second copy removes itself
    peer.RunFrame(1.f / 60);
    EXPECT_EQ(ShowFPS::Singleton(), counter);
    EXPECT_FALSE(peer.scene().Find("FPS2"));
}

}  // namespace
