/*
 * Turns images and text into draw calls on the UI render context. Both combine their colour, state
 * tint and group opacity through DrawColor, skip drawing when the result is fully transparent, and
 * take their area from the object's RectTransform, which is added on demand if absent.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRenderContext.h"

namespace Korvane::Engine::Ui {

Sprite Sprite::FromTexture(std::shared_ptr<Texture> texture, std::string name) {
    Sprite s;
    s.name = std::move(name);
    // A render texture holds its bottom row first; flipping v shows it upright.
    if (dynamic_cast<const RenderTexture*>(texture.get())) s.uv = {0, 1, 1, -1};
    // Moved last, because the render texture test above still needs the pointer. A null texture
    // fails that test and keeps the default uv.
    s.source = std::move(texture);
    return s;
}

void Graphic::Awake() {
    if (!sceneObject().GetComponent<RectTransform>()) sceneObject().AddComponent<RectTransform>();
}

RectTransform& Graphic::rectTransform() const {
    RectTransform* rt = sceneObject().GetComponent<RectTransform>();
    if (!rt) rt = sceneObject().AddComponent<RectTransform>();
    return *rt;
}

Vector2 Graphic::preferredSize() const { return rectTransform().size(); }

Color Graphic::DrawColor(float groupAlpha) const {
    // Opacities multiply: 0.8 with a tint of 0.5 in a group at 0.5 draws at 0.2.
    return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b, color.a * stateTint.a * groupAlpha};
}

void Image::SetFillAmount(float v) { fillAmount_ = std::clamp(v, 0.f, 1.f); }

void Image::Draw(UiRenderContext& context, float groupAlpha) {
    Color c = DrawColor(groupAlpha);
    if (c.a <= 0) return;
    ImageShapeParams p;
    p.shape = shape;
    p.cornerRadius = cornerRadius;
    p.ringThickness = ringThickness;
    p.filled = type == Type::Filled;
    p.fillMethod = fillMethod;
    p.fillOrigin = fillOrigin;
    p.fillAmount = fillAmount_;
    p.fillClockwise = fillClockwise;
    // The buffer is a member reused by each draw, so the previous shape is cleared first.
    scratch_.clear();
    BuildImageGeometry(rectTransform().rect(), p, scratch_);
    if (!scratch_.empty()) context.Triangles(transform(), scratch_, c, sprite);
}

void Text::Draw(UiRenderContext& context, float groupAlpha) {
    Color c = DrawColor(groupAlpha);
    if (c.a <= 0 || text_.empty()) return;
    context.DrawText(transform(), rectTransform().rect(), text_, fontSize, c, alignment, wrap);
}

void Text::SetText(std::string value) {
    if (value == text_) return;
    text_ = std::move(value);
    // Rises only on a real change, letting a refresh record a number in place of the string.
    ++textChanges_;
}

Vector2 Text::preferredSize() const { return MeasureUiText(text_, fontSize, 0); }

void Text::RecordRefreshState(RefreshRecord& out) const {
    out.Add(fontSize);
    out.Add(textChanges_);
}

}  // namespace Korvane::Engine::Ui
