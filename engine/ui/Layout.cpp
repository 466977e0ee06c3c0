#include "engine/ui/Layout.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace Korvane::Engine::Ui {

namespace {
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
}  // namespace

Vector2 PreferredSizeOf(const RectTransform& element) {
    const SceneObject& o = element.sceneObject();
    Vector2 size = element.size();
    if (HorizontalLayoutGroup* g = o.GetComponent<HorizontalLayoutGroup>()) size.x = g->preferredWidth();
    else if (Graphic* gr = o.GetComponent<Graphic>()) size = {gr->preferredSize().x, std::max(size.y, gr->preferredSize().y)};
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
    if (!children.empty()) w += spacing * static_cast<float>(children.size() - 1);
    return w;
}

void HorizontalLayoutGroup::SetLayoutHorizontal() {
    RectTransform* self = sceneObject().GetComponent<RectTransform>();
    if (!self) return;
    auto children = LayoutChildren(transform());
    if (children.empty()) return;
    Rect area = self->rect();
    float availW = area.width - paddingLeft - paddingRight;
    float availH = area.height - paddingTop - paddingBottom;

    std::vector<Vector2> sizes;
    float total = 0;
    for (RectTransform* c : children) {
        Vector2 s = c->size();
        if (childControlWidth) s.x = PreferredSizeOf(*c).x;
        if (childControlHeight) s.y = childForceExpandHeight ? availH : PreferredSizeOf(*c).y;
        sizes.push_back(s);
        total += s.x;
    }
    total += spacing * static_cast<float>(children.size() - 1);
    float spare = availW - total;
    if (childForceExpandWidth && childControlWidth && spare > 0) {
        float each = spare / static_cast<float>(children.size());
        for (Vector2& s : sizes) s.x += each;
        total = availW;
        spare = 0;
    }
    int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    float x = paddingLeft + std::max(0.f, spare) * (col * 0.5f);
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform* c = children[i];
        Vector2 s = sizes[i];
        float y = paddingTop + (availH - s.y) * (row * 0.5f);  // from the top
        Vector2 piv = c->pivot();
        // Children are anchored to the top-left corner, the layout's reading order.
        c->Place({0, 1}, {0, 1}, piv, {x + s.x * piv.x, -y - s.y * (1 - piv.y)}, s);
        x += s.x + spacing;
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    for (Transform* c : root.transform().children())
        if (RectTransform* rt = c->sceneObject().GetComponent<RectTransform>()) ForceRebuildLayoutImmediate(*rt);
    if (HorizontalLayoutGroup* g = root.sceneObject().GetComponent<HorizontalLayoutGroup>(); g && g->enabled())
        g->SetLayoutHorizontal();
}

}  // namespace Korvane::Engine::Ui
