// The touch HUD over single player on the shooting range, rendered offscreen on a 16:9 and a 21:9 screen:
// once in play (a thumb on the pad) and once with the layout editor open and a button selected. The
// pictures stay in the build folder for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/render/Bitmap.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiOverlay.h"
#include "game/content/SinglePlayer.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchButtonCustomizer.h"
#include "game/control/TouchGlyph.h"
#include "game/control/TouchScreenControlInput.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary::Control {
namespace {

using namespace Engine;

struct Screen {
    int width, height;
};

class TouchHudView : public testing::TestWithParam<Screen> {};

// Corners 0 and 2 are diagonal opposites, so their average is the middle of the rect. The result
// is used directly as a touch point.
Vector2 Centre(const Ui::Graphic* element) {
    Vector3 c[4];
    element->rectTransform().GetWorldCorners(c);
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

// Light pixels of the picture inside the element's rect: its drawn icon, or the plate under an item's picture.
int LightIn(const Bitmap& frame, const Ui::Graphic* element) {
    Vector3 c[4];
    element->rectTransform().GetWorldCorners(c);
    int white = 0;
    for (int x = static_cast<int>(c[0].x); x < static_cast<int>(c[2].x); ++x)
        for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[2].y); ++y) {
            // UI coordinates count upwards from the bottom edge while picture rows count down from
            // the top, so in a picture 720 high y = 0 reads row 719.
            const Color32 p = frame.Pixel(x, frame.height - 1 - y);
            // All three channels must be bright, so a strongly coloured pixel does not count; the
            // comparison adds 0 or 1.
            white += p.r > 180 && p.g > 180 && p.b > 180;
        }
    return white;
}

// The request must come before the frame, because that frame produces the picture. It also moves
// the game on by 1/60 of a second.
Bitmap Capture(Peer& peer, RenderSystem& renderer) {
    renderer.RequestCapture();
    peer.RunFrame(1.f / 60);
    return renderer.lastCapture();
}

TEST_P(TouchHudView, InPlayAndWithTheLayoutEditorOpen) {
    const Screen screen = GetParam();
    TestSupport::TestPeer peer{PeerOptions{"touch"}};
    PeerScope scope{peer};
    std::string error;
    RenderSystem* renderer = TestSupport::AddOffscreenRenderer(peer, screen.width, screen.height, &error);
    ASSERT_NE(renderer, nullptr) << error;
    Ui::AttachUiToRenderer(peer, *renderer);
    // The display gets the renderer's size, so touch points, element corners and picture pixels
    // share one scale.
    peer.Display().SetResolution(screen.width, screen.height, false);
    // This has to precede the start, because the input device is chosen when the player is bound.
    GameControllerManager::ForceTouchInputForThisRun(true);
    ASSERT_TRUE(SinglePlayer::Start("", error)) << error;
    // A second and a half of game time, enough for the player to exist and the touch input to be
    // bound to it.
    for (int i = 0; i < 90; ++i) peer.RunFrame(1.f / 60);
    TouchScreenControlInput* touch = TouchScreenControlInput::Singleton();
    ASSERT_NE(touch, nullptr) << "the touch input is bound to the player";
    ASSERT_TRUE(touch->isActiveAndEnabled());

    // A thumb on the pad pushing forward and to the right; another finger looking.
    InputState& input = Input::state();
    const Vector2 pad{screen.width * 0.16f, screen.height * 0.28f};
    input.TouchBegan(0, pad);
    input.TouchBegan(1, {screen.width * 0.55f, screen.height * 0.55f});
    // This frame lets the touch-down be seen on its own before the thumb moves; the pad's ring is
    // expected around that first point.
    peer.RunFrame(1.f / 60);
    // On the 1280 wide screen the thumb moves 76.8 pixels along each axis.
    const float reach = screen.width * 0.06f;
    input.TouchMoved(0, pad + Vector2{reach, reach});
    for (int i = 0; i < 20; ++i) peer.RunFrame(1.f / 60);
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    const Bitmap play = Capture(peer, *renderer);
    ASSERT_EQ(play.width, screen.width);
    EXPECT_TRUE(play.WritePng(TestSupport::BuildFolder() / ("touch_hud_" + size + ".png")));
    for (const Ui::Image* button : {touch->Fire.get(), touch->Aim.get(), touch->Jump.get(), touch->Crouch.get(),
                                    touch->ThrdEquipment.get(), touch->FireNonRot.get(), touch->EquipmentArea.get()}) {
        SCOPED_TRACE(button->sceneObject().name());
        Vector3 c[4];
        button->rectTransform().GetWorldCorners(c);
        EXPECT_GE(c[0].x, 0);
        EXPECT_LE(c[2].x, screen.width) << "on the screen";
        EXPECT_GE(c[0].y, 0);
        EXPECT_LE(c[2].y, screen.height);
        EXPECT_GT(LightIn(play, button), 40) << "the icon is drawn";
    }
    bool picture = false;
    // The item's picture may sit on any child of the button, so one image with a sprite is enough.
    for (const Ui::Image* image : touch->ThrdEquipment->sceneObject().GetComponentsInChildren<Ui::Image>())
        picture = picture || !image->sprite.empty();
    EXPECT_TRUE(picture) << "the third item's button shows the item's own icon";
    EXPECT_EQ(touch->ThrdEquipment->sceneObject().GetComponentInChildren<TouchGlyph>(), nullptr) << "in place of the drawing";
    // The outline's size is in units of a screen 1080 high, so it is scaled by the real height. An
    // outline 300 units wide would have a radius of 100 pixels on a 720 high screen, and the 4
    // subtracted put the sample at 96, just inside the rim.
    const Vector2 ring = pad + Vector2{touch->MovePadOutline->rectTransform().size().x * 0.5f * play.height / 1080.f - 4, 0};
    const Color32 edge = play.Pixel(static_cast<int>(ring.x), play.height - 1 - static_cast<int>(ring.y));
    // The sum must exceed 450, an average of more than 150 per channel.
    EXPECT_GT(edge.r + edge.g + edge.b, 3 * 150) << "the pad's ring sits around the thumb's touch-down point";
    // Both fingers are lifted and a frame is run before the editor opens, so no touch from play
    // reaches into the editing.
    input.TouchEnded(0, pad + Vector2{reach, reach});
    input.TouchEnded(1, {screen.width * 0.55f, screen.height * 0.55f});
    peer.RunFrame(1.f / 60);

    // The editor, with the fire button selected and the slider above it.
    touch->OpenCustomization();
    peer.RunFrame(1.f / 60);
    const Vector2 fire = Centre(touch->Fire.get());
    // Pressing and lifting at the same point selects the button without moving it, and the slider
    // then acts on this selection.
    input.TouchBegan(2, fire);
    peer.RunFrame(1.f / 60);
    input.TouchEnded(2, fire);
    peer.RunFrame(1.f / 60);
    touch->HUDSizeSlider->SetValue(1.25f);
    // A few frames let the new size reach the button and the slider's place before the picture is
    // taken.
    for (int i = 0; i < 5; ++i) peer.RunFrame(1.f / 60);
    const Bitmap editor = Capture(peer, *renderer);
    EXPECT_TRUE(editor.WritePng(TestSupport::BuildFolder() / ("touch_editor_" + size + ".png")));
    EXPECT_TRUE(touch->HUDSizeSlider->sceneObject().activeInHierarchy());
    EXPECT_GT(touch->HUDSizeSlider->transform().position().y, touch->Fire->transform().position().y);
    // The count covers each picture's own rect, since LightIn() reads the corners when called. For
    // this reason the value for `play` is also taken over the enlarged rect, in the earlier
    // picture.
    EXPECT_GT(LightIn(editor, touch->Fire.get()), LightIn(play, touch->Fire.get())) << "the selected button grew";
    touch->CloseCustomization();
    EXPECT_EQ(peer.Prefs().GetInt("TouchCustomize_Fire"), 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, TouchHudView, testing::Values(Screen{1280, 720}, Screen{2400, 1080}),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // sizes are joined by an "x", as in 1280x720. The picture files use
                             // the same form.
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

}  // namespace
}  // namespace Korvane::Tessary::Control
