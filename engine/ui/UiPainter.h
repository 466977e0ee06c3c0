#pragma once
// Internal to engine/ui: draws the widget kit's primitives for one frame through Dear ImGui and measures
// text with its font. Positions are window pixels with the origin at the bottom left (y up); the painter
// flips them for ImGui. Each painter owns its own ImGui context, so peers never share UI state.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/ui/UiGeometry.h"

struct SDL_Window;

namespace Korvane::Engine::Ui {

struct ScreenVertex {
    Vector2 pos;  // window pixels, y up
    Vector2 uv;   // texture coordinates (v down, as GL textures are uploaded top row first)
};


struct FontOptions {
    std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    float bakeSize = 48;  // pixels; larger sizes scale the baked glyphs
};

class UiPainter {
public:
    explicit UiPainter(const FontOptions& font = {});
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Empty when the font loaded; otherwise why the built-in font is used instead.
    const std::string& fontError() const { return fontError_; }

    // Sets up the SDL and OpenGL back ends for the current GL context. Without it the painter only
    // measures text and collects nothing.
    bool InitGraphics(SDL_Window* window);
    bool graphicsReady() const { return graphics_; }
    // Releases the GL objects; call while the GL context is still current (before deleting it).
    void ShutdownGraphics();
    // Forwards an SDL event to ImGui's own input (for developer windows drawn with ImGui directly).
    void ProcessSdlEvent(const void* sdlEvent);

    // `width`×`height` in window units (what input and layout use); the framebuffer may hold more pixels
    // (HiDPI), by `framebufferScale` on each axis.
    void BeginFrame(int width, int height, float deltaSeconds, Vector2 framebufferScale = {1, 1});
    // Triangles, three vertices each. `texture` 0 draws plain colour.
    void Triangles(std::span<const ScreenVertex> vertices, Color color, std::uint32_t texture = 0);
    // Draws `text` (UTF-8) inside the box [min, max] (pixels, y up), wrapped to the box width when `wrap`.
    void Text(std::string_view text, Vector2 boxMin, Vector2 boxMax, float pixelSize, Color color, TextAnchor anchor,
              bool wrap);
    // Limits what follows to the box [min, max] (pixels, y up) until PopClip; nested boxes intersect.
    void PushClip(Vector2 boxMin, Vector2 boxMax);
    void PopClip();
    void EndFrame();  // renders into the current framebuffer

    // Size in pixels of `text` at `pixelSize`; wrapped at `wrapWidth` when > 0.
    Vector2 MeasureText(std::string_view text, float pixelSize, float wrapWidth = 0) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string fontError_;
    bool graphics_ = false;
    bool inFrame_ = false;
    int height_ = 0;
};

}  // namespace Korvane::Engine::Ui
