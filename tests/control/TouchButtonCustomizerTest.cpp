/*
 * Checks that the touch layout can be edited, stored in preferences under keys that begin with
 * `TouchCustomize_`, and applied again at the next start. Binding the touch controls is the point
 * where a stored layout is read, validated or deleted, so tests that prepare preferences do so
 * before Bind(). From there a test opens the editor, drags a button with injected touches, sizes
 * the selected one with the slider, and closes the editor, which writes the layout. The dragged
 * and the last selected button are reached through static functions of TouchButtonCustomizer, not
 * through one button.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Controls.h"
#include "game/control/TouchButtonCustomizer.h"
#include "tests/control/TouchTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

using Engine::Vector2;
using Engine::Vector3;

// These names are the suffixes of the preference keys, so their spelling has to match the stored
// keys exactly.
constexpr const char* Elements[] = {"Fire", "Aim", "Jump", "Crouch", "ThrdEquipment", "FireNonRot", "EquipmentArea"};

using TouchLayoutTest = TouchFixture;

// The world position of an element is also its place in screen pixels here: a button dropped at
// touch point (700, 520) is expected at that position, and the `_p_` keys hold the same numbers.
Vector3 Where(const Engine::Ui::Image* element) { return element->transform().position(); }

// The bare key `TouchCustomize_` is the global flag, and binding alone must not set it. Closing
// the editor writes it even though nothing was moved, along with a flag and six floats for each
// element, so an untouched button is stored with its template place and a scale of 1.
TEST_F(TouchLayoutTest, AFirstRunKeepsTheTemplateAndClosingTheEditorWritesEveryKey) {
    Bind();
    const Vector3 fire = Where(touch->Fire.get());
    EXPECT_FALSE(peer.Prefs().HasKey("TouchCustomize_"));
    touch->OpenCustomization();
    EXPECT_TRUE(touch->IsCustomizing());
    Step();
    touch->CloseCustomization();
    EXPECT_FALSE(touch->IsCustomizing());
    EXPECT_EQ(peer.Prefs().GetInt("TouchCustomize_"), 1);
    for (const char* element : Elements) {
        SCOPED_TRACE(element);
        const std::string base = std::string("TouchCustomize_") + element;
        EXPECT_EQ(peer.Prefs().GetInt(base), 1);
        for (const char* key : {"_p_x", "_p_y", "_p_z", "_s_x", "_s_y", "_s_z"}) EXPECT_TRUE(peer.Prefs().HasKey(base + key)) << key;
        EXPECT_FLOAT_EQ(peer.Prefs().GetFloat(base + "_s_y"), 1);
    }
    EXPECT_FLOAT_EQ(peer.Prefs().GetFloat("TouchCustomize_Fire_p_x"), fire.x);
    EXPECT_FLOAT_EQ(peer.Prefs().GetFloat("TouchCustomize_Fire_p_y"), fire.y);
}

TEST(TouchLayout, AMovedAndResizedButtonSurvivesARestart) {
    // The clock ticks in the name keep runs apart, so a preferences file left by an earlier run is
    // not picked up.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvane-touch-layout-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    // Both phones get the same options and with them the same preferences file, which is the only
    // thing that links the two sessions.
    const Engine::PeerOptions options{"phone", folder / "prefs.json"};
    const Vector2 to{700, 520};
    {
        // The first phone lives in its own block, so it is destroyed before the second one starts
        // and reads the file.
        TouchPhone phone(1920, 1080, options);
        phone.Bind();
        TouchScreenControlInput* touch = phone.touch;
        const Vector2 from = TouchPhone::Centre(touch->Fire.get());
        touch->OpenCustomization();
        phone.Step();
        phone.Down(0, from);
        ASSERT_EQ(TouchButtonCustomizer::DraggingButton(), touch->Fire->sceneObject().GetComponent<TouchButtonCustomizer>());
        EXPECT_FALSE(phone.Record().IsTriggerPulled()) << "editing fires nothing";
        EXPECT_TRUE(touch->HUDSizeSlider->sceneObject().activeSelf()) << "the slider comes to the selected button";
        EXPECT_FLOAT_EQ(touch->HUDSizeSlider->value(), 1);
        // The finger went down on the button's centre, so the centre follows it exactly. The point
        // of the lift, not this one on the way, decides the final place.
        phone.Move(0, {400, 500});
        phone.Up(0, to);
        EXPECT_EQ(TouchButtonCustomizer::DraggingButton(), nullptr);
        // The drag is over by now; the slider still acts on Fire because the last selected button
        // outlives the lifted finger.
        touch->HUDSizeSlider->SetValue(1.4f);
        phone.Step();
        EXPECT_NEAR(touch->Fire->transform().localScale().x, 1.4f, 1e-5f);
        EXPECT_NEAR(touch->Aim->transform().localScale().x, 1, 1e-5f) << "the slider sizes only the selected button";
        // Half of 240 scaled by 1.4 is 168, and with a gap of 20 the slider sits 188 units above
        // the button's position. Both are local positions, so they can be compared directly.
        const Vector3 slider = touch->HUDSizeSlider->transform().localPosition(), fire = touch->Fire->transform().localPosition();
        EXPECT_NEAR(slider.x, fire.x, 1e-3f);
        EXPECT_NEAR(slider.y, fire.y + 20 + 0.5f * 240 * 1.4f, 1e-3f) << "it floats just above the button";
        touch->CloseCustomization();
    }
    TouchPhone restarted(1920, 1080, options);
    restarted.Bind();
    const Vector3 fire = Where(restarted.touch->Fire.get());
    EXPECT_NEAR(fire.x, to.x, 0.01f);
    EXPECT_NEAR(fire.y, to.y, 0.01f);
    EXPECT_NEAR(restarted.touch->Fire->transform().localScale().y, 1.4f, 1e-5f);
    // An offset of 160 lies between 120 and 168, which are half of 240 before and after scaling by
    // 1.4. The press therefore fires only if the restored scale also applies to the touch area.
    restarted.Down(3, {to.x + 160, to.y});  // inside the enlarged button only
    EXPECT_TRUE(restarted.Record().IsTriggerPulled()) << "the button fires where it was put";
    std::filesystem::remove_all(folder);
}

TEST_F(TouchLayoutTest, ResetRestoresTheTemplateAndTheNextCloseStoresIt) {
    Bind();
    const Vector3 origin = Where(touch->Jump.get());
    touch->OpenCustomization();
    Step();
    Down(0, Centre(touch->Jump.get()));
    ASSERT_EQ(TouchButtonCustomizer::DraggingButton(), touch->Jump->sceneObject().GetComponent<TouchButtonCustomizer>());
    Up(0, {300, 300});
    touch->HUDSizeSlider->SetValue(0.6f);
    Step();
    EXPECT_NEAR(Where(touch->Jump.get()).x, 300, 0.01f);
    // Reset also clears the selection, which is why the slider disappears with it.
    touch->ResetCustomization();
    EXPECT_EQ(TouchButtonCustomizer::lastSelectedButton(), nullptr);
    EXPECT_FALSE(touch->HUDSizeSlider->sceneObject().activeSelf());
    Step();
    EXPECT_NEAR(Where(touch->Jump.get()).x, origin.x, 0.01f);
    EXPECT_NEAR(Where(touch->Jump.get()).y, origin.y, 0.01f);
    EXPECT_NEAR(touch->Jump->transform().localScale().x, 1, 1e-6f);
    // The template is written as an ordinary layout; the keys are not deleted by a reset.
    touch->CloseCustomization();
    EXPECT_FLOAT_EQ(peer.Prefs().GetFloat("TouchCustomize_Jump_p_x"), origin.x);
    EXPECT_FLOAT_EQ(peer.Prefs().GetFloat("TouchCustomize_Jump_s_x"), 1);
}

TEST_F(TouchLayoutTest, OneDragAtATimeAndAnyLiftedFingerEndsIt) {
    Bind();
    touch->OpenCustomization();
    Step();
    auto* fire = touch->Fire->sceneObject().GetComponent<TouchButtonCustomizer>();
    Down(0, Centre(touch->Fire.get()));
    Down(1, Centre(touch->Aim.get()));
    EXPECT_EQ(TouchButtonCustomizer::DraggingButton(), fire);
    EXPECT_EQ(TouchButtonCustomizer::lastSelectedButton(), fire);
    // Finger 1 never owned the drag, yet its lift ends it. Finger 0 is still down afterwards, and
    // its next move must leave Fire where it is.
    Up(1, Centre(touch->Aim.get()));
    EXPECT_EQ(TouchButtonCustomizer::DraggingButton(), nullptr) << "lifting either finger ends the drag";
    const Vector3 left = Where(touch->Fire.get());
    Move(0, {200, 200});
    EXPECT_EQ(Where(touch->Fire.get()), left);
}

// The element's own flag and values exist but the global flag `TouchCustomize_` does not, so
// binding treats them as leftovers: it deletes them and does not apply the 1.2 scale.
TEST_F(TouchLayoutTest, RemovingTheGlobalFlagDeletesEveryElementsKeysAtTheNextStart) {
    peer.Prefs().SetInt("TouchCustomize_Fire", 1);
    peer.Prefs().SetFloat("TouchCustomize_Fire_p_x", 10);
    peer.Prefs().SetFloat("TouchCustomize_Fire_s_x", 1.2f);
    Bind();
    EXPECT_FALSE(peer.Prefs().HasKey("TouchCustomize_Fire"));
    EXPECT_FALSE(peer.Prefs().HasKey("TouchCustomize_Fire_p_x"));
    EXPECT_FALSE(peer.Prefs().HasKey("TouchCustomize_Fire_s_x"));
    EXPECT_NEAR(touch->Fire->transform().localScale().x, 1, 1e-6f);
}

// One way to spoil a stored layout. `value` is used by the Float kind only; Removed and Text
// ignore it, so their table entries leave it out.
struct CorruptCase {
    enum Kind { Float, Removed, Text };
    const char* name;
    const char* key;  // of the Fire button's layout
    Kind kind;
    float value = 0;
};

class CorruptLayoutTest : public TouchFixture, public testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptLayoutTest, FallsBackToTheTemplate) {
    const CorruptCase& c = GetParam();
    // A sound layout for Aim and one for Fire, spoilt by the case.
    auto& prefs = peer.Prefs();
    prefs.SetInt("TouchCustomize_", 1);
    // Both elements get the same layout, so any difference afterwards comes from the one spoilt
    // key.
    for (const char* element : {"Fire", "Aim"}) {
        const std::string base = std::string("TouchCustomize_") + element;
        prefs.SetInt(base, 1);
        for (auto [axis, p] : {std::pair{"x", 900.f}, std::pair{"y", 500.f}, std::pair{"z", 0.f}}) {
            prefs.SetFloat(base + "_p_" + axis, p);
            prefs.SetFloat(base + "_s_" + axis, 1.5f);
        }
    }
    // The text looks like a number on purpose: the stored type alone must make the entry unusable.
    if (c.kind == CorruptCase::Text) prefs.SetString(c.key, "900");
    else if (c.kind == CorruptCase::Removed) prefs.DeleteKey(c.key);
    else prefs.SetFloat(c.key, c.value);

    // The capture has to exist before Bind(), since the layout is read and the message logged in
    // there.
    Engine::LogCapture log;
    Bind();
    EXPECT_NEAR(Where(touch->Aim.get()).x, 900, 0.01f) << "the sound element keeps its layout";
    EXPECT_NEAR(touch->Aim->transform().localScale().x, 1.5f, 1e-6f);
    // One bad key discards the element's whole layout: a spoilt `_s_x` also drops the sound
    // position of 900 and 500. The template place is measured from the right edge, hence the width
    // in the expected x.
    const Vector3 fire = Where(touch->Fire.get());
    EXPECT_NEAR(fire.x, Width() - 230, 0.01f) << "the template place";
    EXPECT_NEAR(fire.y, 330, 0.01f);
    EXPECT_NEAR(touch->Fire->transform().localScale().x, 1, 1e-6f);
    EXPECT_TRUE(log.Contains("stored touch layout of Fire is unusable"));
}

// The float cases cover a scale of zero, one far too large, values that are not finite, and a
// finite position left of the screen.
INSTANTIATE_TEST_SUITE_P(Table, CorruptLayoutTest,
                         testing::Values(CorruptCase{"zeroScale", "TouchCustomize_Fire_s_x", CorruptCase::Float, 0},
                                         CorruptCase{"hugeScale", "TouchCustomize_Fire_s_x", CorruptCase::Float, 40},
                                         CorruptCase{"notANumber", "TouchCustomize_Fire_p_y", CorruptCase::Float, NAN},
                                         CorruptCase{"infinite", "TouchCustomize_Fire_p_x", CorruptCase::Float, INFINITY},
                                         CorruptCase{"offTheScreen", "TouchCustomize_Fire_p_x", CorruptCase::Float, -400},
                                         CorruptCase{"missingKey", "TouchCustomize_Fire_p_y", CorruptCase::Removed},
                                         CorruptCase{"wrongType", "TouchCustomize_Fire_s_x", CorruptCase::Text}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Korvane::Tessary::Control
