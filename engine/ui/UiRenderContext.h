#pragma once
// Internal to engine/ui: what a Graphic draws into. Positions are in the graphic's local UI units; the
// context maps them through the object's transform to window pixels.
#include <string_view>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"

namespace Korvane::Engine::Ui {

class UiRenderContext {
public:
    virtual ~UiRenderContext() = default;
    virtual void Triangles(const Transform& transform, const std::vector<UiVertex>& local, Color color,
                           const Sprite& sprite) = 0;
    virtual void DrawText(const Transform& transform, const Rect& localRect, std::string_view text, float fontSize,
                          Color color, TextAnchor anchor, bool wrap) = 0;
};

// Measures text in UI units with the current peer's UI font (an estimate when no UI system exists).
Vector2 MeasureUiText(std::string_view text, float fontSize, float wrapWidth);

}  // namespace Korvane::Engine::Ui
