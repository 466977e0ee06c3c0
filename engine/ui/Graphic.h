#pragma once
// Things that draw: Graphic is the base (colour, hit target), Image draws a shape or sprite with an
// optional fill, Text draws a string in the game font.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine {
class Texture;
}

namespace Korvane::Engine::Ui {

class RectTransform;
class UiRenderContext;

// A picture: a texture name from the renderer (0 = none) or a Texture the UI uploads through the renderer
// when it draws, and the part of it to show (v down, rows top first as pictures are stored).
struct Sprite {
    std::string name;
    std::uint32_t texture = 0;
    Rect uv{0, 0, 1, 1};
    std::shared_ptr<Texture> source;
    bool operator==(const Sprite&) const = default;

    bool empty() const { return texture == 0 && !source; }
    // The whole of `texture`; a render texture (drawn bottom row first) is shown the right way up.
    static Sprite FromTexture(std::shared_ptr<Texture> texture, std::string name = {});
};

class Graphic : public Component, public AnimatedAlpha, public RefreshSource {
public:
    Color color = Color::white();
    bool raycastTarget = true;  // false: pointers pass through this graphic

    void Awake() override;
    RectTransform& rectTransform() const;
    // Multiplies `color` while a control shows a state (pressed, disabled); set by Selectable.
    Color stateTint = Color::white();

    // Fade clips animate the colour's alpha.
    float animatedAlpha() const override { return color.a; }
    void SetAnimatedAlpha(float a) override { color.a = a; }

    virtual void Draw(UiRenderContext& context, float groupAlpha) = 0;
    // Size the graphic would like in UI units (text: its measured extent), or its current size.
    virtual Vector2 preferredSize() const;
    // The base reads nothing of its own in a refresh (its rect records itself; the colours are read
    // when drawing, stateTint is recorded by the control that sets it).
    void RecordRefreshState(RefreshRecord&) const override {}

protected:
    Color DrawColor(float groupAlpha) const;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };

    Sprite sprite;              // texture 0 draws the shape in `color`
    Type type = Type::Simple;
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 0;     // UI units, rounded rectangle
    float ringThickness = 12;   // UI units, ring
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;         // see FillMethod
    bool fillClockwise = true;

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);  // clamped to 0..1

    void Draw(UiRenderContext& context, float groupAlpha) override;

private:
    float fillAmount_ = 1;
    std::vector<UiVertex> scratch_;
};

class Text : public Graphic {
public:
    float fontSize = 36;  // UI units
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;     // wrap at the rect's width

    const std::string& text() const { return text_; }
    void SetText(std::string value);

    void Draw(UiRenderContext& context, float groupAlpha) override;
    Vector2 preferredSize() const override;
    void RecordRefreshState(RefreshRecord& out) const override;

private:
    std::string text_;
    std::uint32_t textChanges_ = 0;  // counts the changes of text_, so a refresh need not copy it
};

}  // namespace Korvane::Engine::Ui
