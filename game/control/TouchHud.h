#pragma once
// The touch HUD template: a canvas over the match HUD with the touch controls, their icons and the
// layout editor. Sized in UI units of the 1080-unit-high canvas, so a 21:9 phone shows the same buttons
// with more room between the two thumbs; everything sits inside the screen's safe area.
//
//   left:   the walking area (the pad appears where the thumb lands), fire-without-steering above it
//   right:  fire, aim, jump, crouch and the third item over the look area
//   bottom: the swipe area (swipe: switch weapons, tap: reload)
//   top:    the layout editor's button; the editor's panel with Reset and Done when open
namespace Korvane::Engine {
class SceneObject;
}
namespace Korvane::Engine::Ui {
class Image;
struct Sprite;
}  // namespace Korvane::Engine::Ui

namespace Korvane::Tessary::Control {

class GameControllerManager;
class TouchGlyph;
class TouchScreenControlInput;

struct TouchHud {
    Engine::SceneObject* root = nullptr;  // inactive until the manager binds the touch input
    TouchScreenControlInput* input = nullptr;
    TouchGlyph* thirdItemGlyph = nullptr;            // the drawn grenade of the third-item button
    Engine::Ui::Image* thirdItemPicture = nullptr;  // the item's own icon, shown instead once given
};

// Builds the HUD in the current scene for `manager` and hands it the touch input's object.
TouchHud BuildTouchHud(GameControllerManager& manager);
// Puts the third item's picture on its button in place of the drawing; a sprite without a texture
// keeps the drawing.
void ShowThirdItemIcon(const TouchHud& hud, const Engine::Ui::Sprite& icon);

}  // namespace Korvane::Tessary::Control
