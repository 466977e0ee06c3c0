/*
 * Turns anchors into rects and image shapes into triangles, keeping no state between calls.
 * BuildImageGeometry chooses the sector to draw, splits it at the outline's vertices with
 * SectorAngles, and fans triangles from the centre, or lays quads between two ellipses for a ring.
 * Horizontal and vertical fills are then cut with ClipToHalfPlane, and uvs are derived last from
 * the final positions. Angles are measured with the rect stretched to a square, so the helpers
 * must agree on that convention.
 */
#include "engine/ui/UiGeometry.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Engine::Ui {

Vector2 AnchorReference(const Rect& parentRect, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot) {
    // The pivot picks the point between the anchors: anchors 0 and 1 with pivot 0.5, in a parent
    // from -50 to 50, give 0.
    Vector2 a{anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x, anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y};
    return {parentRect.x + parentRect.width * a.x, parentRect.y + parentRect.height * a.y};
}

Vector2 RectSize(Vector2 parentSize, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta) {
    // Anchors 0 and 1 in a parent 300 wide with a sizeDelta of -20 give 280; when the anchors
    // coincide, sizeDelta is the whole size.
    return {parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
            parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

Rect LocalRect(Vector2 size, Vector2 pivot) { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

bool QuadContains(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Vector2 p) {
    // The sign tells on which side of the line from o to e the point q lies.
    auto cross = [](Vector2 o, Vector2 e, Vector2 q) { return (e.x - o.x) * (q.y - o.y) - (e.y - o.y) * (q.x - o.x); };
    float c1 = cross(a, b, p), c2 = cross(b, c, p), c3 = cross(c, d, p), c4 = cross(d, a, p);
    // Inside a convex quad the point is on the same side of the four edges, and the winding
    // decides which side. Zero passes both tests, so points on an edge count as inside.
    bool allPos = c1 >= 0 && c2 >= 0 && c3 >= 0 && c4 >= 0;
    bool allNeg = c1 <= 0 && c2 <= 0 && c3 <= 0 && c4 <= 0;
    return allPos || allNeg;
}

namespace {

constexpr float TwoPi = 2 * Mathf::PI;

// The shape's outline, counter-clockwise, in rect space.
std::vector<Vector2> Outline(const Rect& r, const ImageShapeParams& p, float insetX = 0, float insetY = 0) {
    std::vector<Vector2> pts;
    Vector2 c = r.center();
    float hw = r.width * 0.5f - insetX, hh = r.height * 0.5f - insetY;
    switch (p.shape) {
    case ImageShape::Rectangle:
        pts = {{c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x + hw, c.y + hh}, {c.x - hw, c.y + hh}};
        break;
    case ImageShape::RoundedRectangle: {
        // Limited to half the shorter side so that neighbouring arcs cannot overlap: radius 30 in
        // a 100 by 40 rect becomes 20.
        float rad = std::clamp(p.cornerRadius, 0.f, std::min(hw, hh));
        const Vector2 centers[4] = {{c.x + hw - rad, c.y - hh + rad}, {c.x + hw - rad, c.y + hh - rad},
                                    {c.x - hw + rad, c.y + hh - rad}, {c.x - hw + rad, c.y - hh + rad}};
        constexpr int steps = 6;
        for (int corner = 0; corner < 4; ++corner) {
            // Corner 0 is the bottom right, turning from -90 to 0 degrees; each next corner starts
            // a quarter turn later, in the order of centers.
            float start = -Mathf::PI / 2 + corner * Mathf::PI / 2;
            // Both ends are included, giving 7 points a corner. The straight sides are the gaps
            // between one arc's last point and the next arc's first.
            for (int s = 0; s <= steps; ++s) {
                float a = start + (Mathf::PI / 2) * static_cast<float>(s) / steps;
                pts.push_back({centers[corner].x + std::cos(a) * rad, centers[corner].y + std::sin(a) * rad});
            }
        }
        break;
    }
    case ImageShape::Ellipse:
    // For a ring this is the outer edge only; its vertices decide where the band is split.
    case ImageShape::Ring: {
        constexpr int steps = 64;
        for (int s = 0; s < steps; ++s) {
            float a = TwoPi * static_cast<float>(s) / steps;
            pts.push_back({c.x + std::cos(a) * hw, c.y + std::sin(a) * hh});
        }
        break;
    }
    }
    return pts;
}

// Angle of a point seen from the centre, measured in the rect normalised to a square, in [0, 2π).
float NormalisedAngle(const Rect& r, Vector2 p) {
    Vector2 c = r.center();
    // Dividing by the size puts the corners of a 200 by 100 rect on the diagonals, as in a square.
    // A flat rect yields 0 instead of a division by zero.
    float nx = r.width > 0 ? (p.x - c.x) / r.width : 0, ny = r.height > 0 ? (p.y - c.y) / r.height : 0;
    float a = std::atan2(ny, nx);
    return a < 0 ? a + TwoPi : a;
}

// Where the ray from the centre at normalised angle `a` leaves the (star-shaped) outline.
Vector2 BoundaryAt(const Rect& r, const std::vector<Vector2>& outline, float a) {
    Vector2 c = r.center();
    // Undoes the normalisation, so 45 degrees points at the top right corner whatever the aspect
    // ratio.
    Vector2 dir{std::cos(a) * r.width, std::sin(a) * r.height};
    float best = 0;
    bool found = false;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        Vector2 p0 = outline[i], p1 = outline[(i + 1) % outline.size()];
        Vector2 e = p1 - p0;
        float den = dir.x * e.y - dir.y * e.x;
        // Skips edges parallel to the ray, and the zero-length edges that a corner radius of 0
        // produces.
        if (std::fabs(den) < 1e-12f) continue;
        Vector2 w = p0 - c;
        // Solves c + dir * t = p0 + e * s with cross products: t is the distance along the ray, s
        // the position along the edge.
        float t = (w.x * e.y - w.y * e.x) / den;
        float s = (w.x * dir.y - w.y * dir.x) / den;
        // The slack on s catches a ray through a shared vertex, which rounding could otherwise
        // place just outside both edges.
        if (t >= 0 && s >= -1e-5f && s <= 1 + 1e-5f && (!found || t < best)) {
            best = t;
            found = true;
        }
    }
    return found ? c + dir * best : c;
}

float OriginAngle(int origin) {
    switch (origin) {
    case 1: return 0;                     // right
    case 2: return Mathf::PI / 2;         // top
    case 3: return Mathf::PI;             // left
    default: return 3 * Mathf::PI / 2;    // bottom
    }
}

// The angles to visit for the sector [from, from + sweep): both ends and every outline vertex between.
std::vector<float> SectorAngles(const Rect& r, const std::vector<Vector2>& outline, float from, float sweep) {
    // Angles are kept relative to the start so that sorting works across the 0 mark: from 270
    // degrees, a vertex at 45 becomes 135. Without the vertices, a triangle's outer side would cut
    // straight across a corner.
    std::vector<float> rel{0.f, sweep};
    for (Vector2 p : outline) {
        float d = NormalisedAngle(r, p) - from;
        while (d < 0) d += TwoPi;
        while (d >= TwoPi) d -= TwoPi;
        // Vertices that fall on either end are left out, since they would add empty slivers.
        if (d > 1e-6f && d < sweep - 1e-6f) rel.push_back(d);
    }
    std::ranges::sort(rel);
    for (float& a : rel) a += from;
    return rel;
}

void ClipToHalfPlane(std::vector<UiVertex>& tris, Vector2 normal, float limit) {
    // Keeps points with dot(p, normal) <= limit.
    std::vector<UiVertex> out;
    out.reserve(tris.size());
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        Vector2 in[3] = {tris[t].pos, tris[t + 1].pos, tris[t + 2].pos};
        // Cutting a triangle with one line leaves at most four corners.
        Vector2 poly[4];
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            Vector2 a = in[i], b = in[(i + 1) % 3];
            float da = Vector2::Dot(a, normal) - limit, db = Vector2::Dot(b, normal) - limit;
            if (da <= 0) poly[n++] = a;
            // Strict on both sides: a corner exactly on the line was kept by the test above and
            // must not be added twice.
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                // With distances -3 and 1 the cut lies at 0.75 of the way from a to b.
                float k = da / (da - db);
                poly[n++] = a + (b - a) * k;
            }
        }
        // Fans the remaining polygon; fewer than three points add nothing. The uvs stay blank
        // because the caller fills them in afterwards.
        for (int i = 1; i + 1 < n; ++i) {
            out.push_back({poly[0], {}});
            out.push_back({poly[i], {}});
            out.push_back({poly[i + 1], {}});
        }
    }
    tris.swap(out);
}

}  // namespace

void BuildImageGeometry(const Rect& rect, const ImageShapeParams& p, std::vector<UiVertex>& out) {
    // Also protects the uv division at the end.
    if (rect.width <= 0 || rect.height <= 0) return;
    float amount = p.filled ? std::clamp(p.fillAmount, 0.f, 1.f) : 1.f;
    if (amount <= 0) return;
    bool radial = p.filled && p.fillMethod == FillMethod::Radial360 && amount < 1;
    float sweep = radial ? amount * TwoPi : TwoPi;
    // Angles grow counter-clockwise, so a clockwise fill starts one sweep before its origin: a
    // quarter from the top covers 0 to 90 degrees, the top right.
    float from = radial ? (p.fillClockwise ? OriginAngle(p.fillOrigin) - sweep : OriginAngle(p.fillOrigin)) : 0.f;

    std::vector<UiVertex> tris;
    Vector2 c = rect.center();
    if (p.shape == ImageShape::Ring) {
        // At half the shorter side the hole closes along that axis; more would turn the inner
        // radius negative.
        float th = std::clamp(p.ringThickness, 0.f, std::min(rect.width, rect.height) * 0.5f);
        float ax = rect.width * 0.5f, ay = rect.height * 0.5f;
        float bx = ax - th, by = ay - th;
        std::vector<Vector2> outline = Outline(rect, p);
        std::vector<float> angles = SectorAngles(rect, outline, from, sweep);
        for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
            float a0 = angles[i], a1 = angles[i + 1];
            Vector2 o0{c.x + std::cos(a0) * ax, c.y + std::sin(a0) * ay}, o1{c.x + std::cos(a1) * ax, c.y + std::sin(a1) * ay};
            Vector2 i0{c.x + std::cos(a0) * bx, c.y + std::sin(a0) * by}, i1{c.x + std::cos(a1) * bx, c.y + std::sin(a1) * by};
            tris.insert(tris.end(), {{i0, {}}, {o0, {}}, {o1, {}}, {i0, {}}, {o1, {}}, {i1, {}}});
        }
    } else if (p.shape == ImageShape::Rectangle && !radial) {
        Vector2 a = rect.min(), b{rect.x + rect.width, rect.y}, d = rect.max(), e{rect.x, rect.y + rect.height};
        tris = {{a, {}}, {b, {}}, {d, {}}, {a, {}}, {d, {}}, {e, {}}};
    } else {
        std::vector<Vector2> outline = Outline(rect, p);
        std::vector<float> angles = SectorAngles(rect, outline, from, sweep);
        for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
            Vector2 p0 = BoundaryAt(rect, outline, angles[i]), p1 = BoundaryAt(rect, outline, angles[i + 1]);
            tris.insert(tris.end(), {{c, {}}, {p0, {}}, {p1, {}}});
        }
    }

    if (p.filled && amount < 1 && p.fillMethod != FillMethod::Radial360) {
        bool horizontal = p.fillMethod == FillMethod::Horizontal;
        bool fromStart = p.fillOrigin == 0;
        float lo = horizontal ? rect.x : rect.y, len = horizontal ? rect.width : rect.height;
        Vector2 axis = horizontal ? Vector2{1, 0} : Vector2{0, 1};
        // For x 10, width 200 and amount 0.25, a fill from the left keeps x up to 60. From the
        // right it keeps x from 160 on, written as -x <= -160 to suit the clipper.
        if (fromStart) ClipToHalfPlane(tris, axis, lo + len * amount);
        else ClipToHalfPlane(tris, -axis, -(lo + len * (1 - amount)));
    }

    for (UiVertex& v : tris) {
        // Taken from the position in the full rect, so a partial fill uncovers the texture rather
        // than squeezing it: half a horizontal fill spans u 0 to 0.5.
        v.uv = {(v.pos.x - rect.x) / rect.width, (v.pos.y - rect.y) / rect.height};
        out.push_back(v);
    }
}

}  // namespace Korvane::Engine::Ui
