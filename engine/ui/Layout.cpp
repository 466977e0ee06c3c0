/*
 * Turns the settings of row, column and grid groups into child rectangles, written through
 * RectTransform::Place. LayoutChildren picks the children that count, PreferredSizeOf measures
 * them, and rows and columns share PlaceLine while the grid computes its cells directly. Measuring
 * can recurse: a group asks its children, and a child that is itself a group asks its own. A
 * rebuild goes from the leaves up, so a nested group that fits its height has its new size before
 * its parent reads it. The record functions list the settings these steps read, so a change to one
 * brings the refresh back.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace Korvane::Engine::Ui {

namespace {
// Keeps the child order, which becomes the placing order. Children that are inactive, awaiting
// destruction or without a RectTransform take no space and no spacing; ignoreLayout counts only
// while its LayoutElement is enabled.
std::vector<RectTransform*> LayoutChildren(const Transform& t) {
    std::vector<RectTransform*> out;
    for (Transform* c : t.children()) {
        SceneObject& o = c->sceneObject();
        if (!o.activeSelf() || o.destroyPending()) continue;
        LayoutElement* le = o.GetComponent<LayoutElement>();
        if (le && le->enabled() && le->ignoreLayout) continue;
        if (RectTransform* rt = o.GetComponent<RectTransform>()) out.push_back(rt);
    }
    return out;
}

// Returns a reference, so the same call reads or writes a component; with axes 0 and 1, the cross
// axis is 1 - main.
float& Along(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// A row (main axis 0: x) or a column (main axis 1: y), as the horizontal and vertical layouts configure it.
struct Line {
    int main;
    Vector2 padStart;  // left, top; UI units
    Vector2 padEnd;    // right, bottom; UI units
    float spacing;     // UI units
    TextAnchor alignment;
    bool controlMain, controlCross;
    bool expandMain;   // share the spare main-axis length among the children
    bool expandCross;  // controlled children take the whole cross-axis length
};

// Measures every child first, because the spare length must be known before the first one can be
// placed, then walks the line from the start padding.
void PlaceLine(RectTransform& self, const Line& l) {
    auto children = LayoutChildren(self.transform());
    if (children.empty()) return;
    const int main = l.main, cross = 1 - l.main;
    Rect area = self.rect();
    Vector2 avail{area.width - l.padStart.x - l.padEnd.x, area.height - l.padStart.y - l.padEnd.y};

    std::vector<Vector2> sizes;
    float total = 0;
    for (RectTransform* c : children) {
        // An axis the group does not control keeps the child's current size.
        Vector2 s = c->size();
        if (l.controlMain) {
            Vector2 p = PreferredSizeOf(*c);
            Along(s, main) = Along(p, main);
        }
        if (l.controlCross) {
            Vector2 p = l.expandCross ? avail : PreferredSizeOf(*c);
            Along(s, cross) = Along(p, cross);
        }
        sizes.push_back(s);
        total += Along(s, main);
    }
    // Gaps lie between children only, so there is one fewer than children; the early return for an
    // empty list keeps this unsigned subtraction from wrapping.
    total += l.spacing * static_cast<float>(children.size() - 1);
    float spare = Along(avail, main) - total;
    // With 480 available, children of 100 and 200 and spacing 20, total is 320 and spare 160, so
    // each child gains 80 and the line fills exactly. Children that overflow are not shrunk.
    if (l.expandMain && spare > 0) {
        float each = spare / static_cast<float>(children.size());
        for (Vector2& s : sizes) Along(s, main) += each;
        // The children have taken up the spare length, so alignment must not shift the line as
        // well.
        spare = 0;
    }
    // Reads the anchor as row * 3 + column: value 5 gives column 2 and row 1, so align is {1,
    // 0.5}.
    int col = static_cast<int>(l.alignment) % 3, row = static_cast<int>(l.alignment) / 3;
    Vector2 align{col * 0.5f, row * 0.5f};
    Vector2 pos = l.padStart;
    // An overflowing line has negative spare; the clamp keeps it starting at the padding and
    // running out at the far end.
    Along(pos, main) += std::max(0.f, spare) * Along(align, main);
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform* c = children[i];
        Vector2 s = sizes[i];
        Vector2 at = pos;
        // Not clamped, unlike the main axis: a child of 140 in a line of 100 aligned at 0.5 moves
        // by -20 and overhangs both sides equally.
        Along(at, cross) += (Along(avail, cross) - Along(s, cross)) * Along(align, cross);
        // Place wants the pivot's position, not the corner's: with at.y 10, height 40 and pivot y
        // 0.5, the pivot lies at -10 - 20 = -30.
        Vector2 piv = c->pivot();
        // Children are anchored to the top-left corner, the layout's reading order; y counts down from the top.
        c->Place({0, 1}, {0, 1}, piv, {at.x + s.x * piv.x, -at.y - s.y * (1 - piv.y)}, s);
        Along(pos, main) += Along(s, main) + l.spacing;
    }
}
}  // namespace

// Starts from the current size and lets the first match in this chain replace what it can measure:
// a row only the width, a column or grid only the height. A graphic gives its width, but never
// less than the current height.
Vector2 PreferredSizeOf(const RectTransform& element) {
    const SceneObject& o = element.sceneObject();
    Vector2 size = element.size();
    if (HorizontalLayoutGroup* g = o.GetComponent<HorizontalLayoutGroup>()) size.x = g->preferredWidth();
    else if (VerticalLayoutGroup* v = o.GetComponent<VerticalLayoutGroup>()) size.y = v->preferredHeight();
    else if (GridLayoutGroup* grid = o.GetComponent<GridLayoutGroup>()) size.y = grid->preferredHeight();
    else if (Graphic* gr = o.GetComponent<Graphic>()) size = {gr->preferredSize().x, std::max(size.y, gr->preferredSize().y)};
    // Applied last, so it overrides the measurement on each axis separately; 0 is a real size and
    // only negative values leave the measured one.
    if (LayoutElement* le = o.GetComponent<LayoutElement>(); le && le->enabled()) {
        if (le->preferredWidth >= 0) size.x = le->preferredWidth;
        if (le->preferredHeight >= 0) size.y = le->preferredHeight;
    }
    return size;
}

float HorizontalLayoutGroup::preferredWidth() const {
    auto children = LayoutChildren(transform());
    float w = paddingLeft + paddingRight;
    for (RectTransform* c : children) w += childControlWidth ? PreferredSizeOf(*c).x : c->size().x;
    // Without the check, an empty group would wrap size() - 1 to a huge count; it asks for its
    // padding alone.
    if (!children.empty()) w += spacing * static_cast<float>(children.size() - 1);
    return w;
}

void HorizontalLayoutGroup::SetLayoutHorizontal() {
    RectTransform* self = sceneObject().GetComponent<RectTransform>();
    if (!self) return;
    // Expanding the width takes effect only when the group also controls it, since expansion
    // rewrites child widths.
    PlaceLine(*self, {0, {paddingLeft, paddingTop}, {paddingRight, paddingBottom}, spacing,
                      childAlignment, childControlWidth, childControlHeight, childForceExpandWidth && childControlWidth,
                      childForceExpandHeight});
}

float VerticalLayoutGroup::preferredHeight() const {
    auto children = LayoutChildren(transform());
    float h = paddingTop + paddingBottom;
    for (RectTransform* c : children) h += childControlHeight ? PreferredSizeOf(*c).y : c->size().y;
    if (!children.empty()) h += spacing * static_cast<float>(children.size() - 1);
    return h;
}

void VerticalLayoutGroup::SetLayoutVertical() {
    RectTransform* self = sceneObject().GetComponent<RectTransform>();
    if (!self) return;
    // Must come before PlaceLine, which reads this object's rect to find the available height.
    if (fitContentHeight) self->SetSize({self->size().x, preferredHeight()});
    // The main axis is now the height, so the two control flags swap places; a column never shares
    // out spare height.
    PlaceLine(*self, {1, {paddingLeft, paddingTop}, {paddingRight, paddingBottom}, spacing,
                      childAlignment, childControlHeight, childControlWidth, false, childForceExpandWidth});
}

int GridLayoutGroup::ColumnCount() const {
    if (columns > 0) return columns;
    RectTransform* self = sceneObject().GetComponent<RectTransform>();
    float avail = self ? self->size().x - paddingLeft - paddingRight : 0;
    // n cells need n widths but n - 1 gaps, hence the added spacing: 620 wide with cells of 200
    // and spacing 10 gives 630 / 210 = 3. The minimum of 1 keeps the divisions by this count
    // valid.
    return std::max(1, static_cast<int>(std::floor((avail + spacing.x) / (cellSize.x + spacing.x))));
}

float GridLayoutGroup::preferredHeight() const {
    auto count = static_cast<int>(LayoutChildren(transform()).size());
    int cols = ColumnCount();
    // Rounds up, so 7 children in 3 columns take 3 lines; no children give 0 lines, and the max
    // below stops a negative gap.
    int lines = (count + cols - 1) / cols;
    return paddingTop + paddingBottom + static_cast<float>(lines) * cellSize.y +
           static_cast<float>(std::max(0, lines - 1)) * spacing.y;
}

void GridLayoutGroup::SetLayoutGrid() {
    RectTransform* self = sceneObject().GetComponent<RectTransform>();
    if (!self) return;
    if (fitContentHeight) self->SetSize({self->size().x, preferredHeight()});
    auto children = LayoutChildren(transform());
    int cols = ColumnCount();
    for (std::size_t i = 0; i < children.size(); ++i) {
        int line = static_cast<int>(i) / cols, col = static_cast<int>(i) % cols;
        Vector2 piv = children[i]->pivot();
        float x = paddingLeft + static_cast<float>(col) * (cellSize.x + spacing.x);
        float y = paddingTop + static_cast<float>(line) * (cellSize.y + spacing.y);
        children[i]->Place({0, 1}, {0, 1}, piv, {x + cellSize.x * piv.x, -y - cellSize.y * (1 - piv.y)}, cellSize);
    }
}

void LayoutElement::RecordRefreshState(RefreshRecord& out) const {
    out.Add(preferredWidth);
    out.Add(preferredHeight);
    out.Add(ignoreLayout);
}

namespace {
// What the horizontal and the vertical group both read.
template <class Group>
void RecordLineLayout(RefreshRecord& out, const Group& g) {
    // Pairing only uses the Vector2 overload; each float still becomes its own word.
    out.Add(Vector2{g.paddingLeft, g.paddingRight});
    out.Add(Vector2{g.paddingTop, g.paddingBottom});
    out.Add(g.spacing);
    out.Add(static_cast<int>(g.childAlignment));
    out.Add(g.childControlWidth);
    out.Add(g.childControlHeight);
    out.Add(g.childForceExpandWidth);
}
}  // namespace

void HorizontalLayoutGroup::RecordRefreshState(RefreshRecord& out) const {
    RecordLineLayout(out, *this);
    out.Add(childForceExpandHeight);
}

void VerticalLayoutGroup::RecordRefreshState(RefreshRecord& out) const {
    RecordLineLayout(out, *this);
    out.Add(fitContentHeight);
}

void GridLayoutGroup::RecordRefreshState(RefreshRecord& out) const {
    out.Add(Vector2{paddingLeft, paddingRight});
    out.Add(Vector2{paddingTop, paddingBottom});
    out.Add(cellSize);
    out.Add(spacing);
    out.Add(columns);
    out.Add(fitContentHeight);
}

// Groups on one object run in this order, so the last enabled one decides the children's
// positions.
void LayoutRebuilder::LayoutObject(SceneObject& o) {
    if (HorizontalLayoutGroup* g = o.GetComponent<HorizontalLayoutGroup>(); g && g->enabled()) g->SetLayoutHorizontal();
    if (VerticalLayoutGroup* g = o.GetComponent<VerticalLayoutGroup>(); g && g->enabled()) g->SetLayoutVertical();
    if (GridLayoutGroup* g = o.GetComponent<GridLayoutGroup>(); g && g->enabled()) g->SetLayoutGrid();
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    // A child without a RectTransform ends the descent, and nothing below it is laid out.
    for (Transform* c : root.transform().children())
        if (RectTransform* rt = c->sceneObject().GetComponent<RectTransform>()) ForceRebuildLayoutImmediate(*rt);
    LayoutObject(root.sceneObject());
}

}  // namespace Korvane::Engine::Ui
