#include "game/control/TouchGlyph.h"

#include <cmath>
#include <numbers>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRenderContext.h"

namespace Korvane::Tessary::Control {

using Engine::Vector2;
using Engine::Ui::UiVertex;

namespace {

// Shapes are written in a unit box (-1..1 on both axes) and mapped onto the largest centred square of
// the graphic's rect.
class GlyphBuilder {
public:
    GlyphBuilder(std::vector<UiVertex>& out, const Engine::Ui::Rect& rect)
        : out_(out), centre_(rect.center()), half_(0.5f * std::fmin(rect.width, rect.height)) {}

    void Triangle(Vector2 a, Vector2 b, Vector2 c) {
        out_.push_back({Map(a), {}});
        out_.push_back({Map(b), {}});
        out_.push_back({Map(c), {}});
    }
    void Quad(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    void Box(Vector2 min, Vector2 max) { Quad(min, {max.x, min.y}, max, {min.x, max.y}); }
    // A bar of the given thickness from a to b.
    void Segment(Vector2 a, Vector2 b, float thickness) {
        const Vector2 d = (b - a).normalized();
        const Vector2 n{-d.y * thickness * 0.5f, d.x * thickness * 0.5f};
        Quad(a - n, b - n, b + n, a + n);
    }
    void Disc(Vector2 c, float r) { Arc(c, r, r, 0, 360); }
    // A ring (or a disc when thickness >= r) between two angles in degrees, counter-clockwise from +x.
    void Arc(Vector2 c, float r, float thickness, float from, float to) {
        constexpr int Steps = 32;
        const float inner = std::fmax(r - thickness, 0.f);
        for (int i = 0; i < Steps; ++i) {
            const float a0 = Radians(from + (to - from) * i / Steps), a1 = Radians(from + (to - from) * (i + 1) / Steps);
            const Vector2 o0 = c + Vector2{std::cos(a0), std::sin(a0)} * r, o1 = c + Vector2{std::cos(a1), std::sin(a1)} * r;
            const Vector2 i0 = c + Vector2{std::cos(a0), std::sin(a0)} * inner, i1 = c + Vector2{std::cos(a1), std::sin(a1)} * inner;
            if (inner <= 0) Triangle(c, o0, o1);
            else Quad(i0, o0, o1, i1);
        }
    }
    // An arrow head pointing along `dir` with its tip at `tip`.
    void Head(Vector2 tip, Vector2 dir, float length, float width) {
        const Vector2 d = dir.normalized(), n{-d.y, d.x};
        const Vector2 back = tip - d * length;
        Triangle(tip, back + n * (width * 0.5f), back - n * (width * 0.5f));
    }

private:
    static float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.f; }
    Vector2 Map(Vector2 p) const { return centre_ + p * half_; }

    std::vector<UiVertex>& out_;
    Vector2 centre_;
    float half_;
};

void BuildShape(TouchGlyph::Shape shape, GlyphBuilder& g) {
    using S = TouchGlyph::Shape;
    switch (shape) {
        case S::Cartridge:  // a round standing up: pointed bullet over its case and rim
            g.Arc({0, 0.22f}, 0.3f, 0.3f, 0, 180);
            g.Triangle({-0.3f, 0.22f}, {0.3f, 0.22f}, {0, 0.82f});
            g.Box({-0.3f, -0.62f}, {0.3f, 0.14f});
            g.Box({-0.38f, -0.84f}, {0.38f, -0.68f});
            break;
        case S::Scope:  // a sight picture: ring, cross hairs with a gap, centre dot
            g.Arc({0, 0}, 0.82f, 0.12f, 0, 360);
            g.Segment({-0.95f, 0}, {-0.3f, 0}, 0.1f);
            g.Segment({0.3f, 0}, {0.95f, 0}, 0.1f);
            g.Segment({0, -0.95f}, {0, -0.3f}, 0.1f);
            g.Segment({0, 0.3f}, {0, 0.95f}, 0.1f);
            g.Disc({0, 0}, 0.1f);
            break;
        case S::Jump:  // an arrow up from a floor line
            g.Head({0, 0.85f}, {0, 1}, 0.6f, 1.2f);
            g.Box({-0.18f, -0.45f}, {0.18f, 0.27f});
            g.Box({-0.7f, -0.8f}, {0.7f, -0.64f});
            break;
        case S::Crouch:  // a chevron pressing down onto the floor line
            g.Segment({-0.62f, 0.55f}, {0, 0}, 0.22f);
            g.Segment({0, 0}, {0.62f, 0.55f}, 0.22f);
            g.Disc({0, 0}, 0.11f);
            g.Box({-0.75f, -0.6f}, {0.75f, -0.42f});
            break;
        case S::Grenade:  // a round body, the fuse head, the lever and the pin's ring
            g.Disc({0, -0.2f}, 0.58f);
            g.Box({-0.2f, 0.33f}, {0.2f, 0.56f});
            g.Segment({0.12f, 0.52f}, {0.62f, 0.2f}, 0.14f);
            g.Arc({-0.36f, 0.62f}, 0.2f, 0.08f, 0, 360);
            break;
        case S::Swap:  // two arrows passing each other
            g.Segment({-0.8f, 0.3f}, {0.4f, 0.3f}, 0.16f);
            g.Head({0.9f, 0.3f}, {1, 0}, 0.5f, 0.5f);
            g.Segment({0.8f, -0.3f}, {-0.4f, -0.3f}, 0.16f);
            g.Head({-0.9f, -0.3f}, {-1, 0}, 0.5f, 0.5f);
            break;
        case S::Reload: {  // a circular arrow
            g.Arc({0, 0}, 0.7f, 0.18f, 60, 350);
            const float a = 60 * std::numbers::pi_v<float> / 180.f;
            const Vector2 end{0.61f * std::cos(a), 0.61f * std::sin(a)};
            g.Head(end + Vector2{-std::sin(a), std::cos(a)} * -0.3f, {std::sin(a), -std::cos(a)}, 0.5f, 0.55f);
            break;
        }
        case S::Layout:  // four tiles with a gap
            g.Box({-0.8f, 0.1f}, {-0.1f, 0.8f});
            g.Box({0.1f, 0.1f}, {0.8f, 0.8f});
            g.Box({-0.8f, -0.8f}, {-0.1f, -0.1f});
            g.Box({0.1f, -0.8f}, {0.8f, -0.1f});
            break;
    }
}

}  // namespace

void TouchGlyph::Draw(Engine::Ui::UiRenderContext& context, float groupAlpha) {
    const Engine::Color c = DrawColor(groupAlpha);
    if (c.a <= 0) return;
    scratch_.clear();
    GlyphBuilder builder(scratch_, rectTransform().rect());
    BuildShape(shape, builder);
    context.Triangles(transform(), scratch_, c, Engine::Ui::Sprite{});
}

}  // namespace Korvane::Tessary::Control
