/*
 * Fits the root of a widget tree to the window and works out how groups above an object affect it.
 * A canvas registers with the UI system while enabled, and FitToScreen then turns the window size
 * into a scale, a rect in UI units and a transform. GroupStateOf is separate: it walks the parent
 * chain afresh on each call and caches nothing.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/CachedCast.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace Korvane::Engine::Ui {

void Canvas::Awake() {
    if (!sceneObject().GetComponent<RectTransform>()) sceneObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    if (UiSystem* ui = sceneObject().peer().GetSystem<UiSystem>()) ui->AddCanvas(*this);
}

void Canvas::OnDisable() {
    if (UiSystem* ui = sceneObject().peer().GetSystem<UiSystem>()) ui->RemoveCanvas(*this);
}

float Canvas::ScaleFor(int width, int height) const {
    if (width <= 0 || height <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blending the logarithms makes the mix geometric. A 2400×1080 window against 1920×1080 has
    // ratios 1.25 and 1; a match of 0.5 gives their geometric mean, about 1.118. Sizes of zero or
    // less returned 1 above, since they have no logarithm.
    float lw = std::log2(static_cast<float>(width) / referenceResolution.x);
    float lh = std::log2(static_cast<float>(height) / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    return std::exp2(lw + (lh - lw) * m);
}

void Canvas::FitToScreen(int width, int height) {
    scaleFactor_ = ScaleFor(width, height);
    RectTransform* rt = sceneObject().GetComponent<RectTransform>();
    if (!rt) rt = sceneObject().AddComponent<RectTransform>();
    // Size times scale gives the window again: at scale 0.5, a 960×540 window is 1920×1080 units.
    const Vector2 size{static_cast<float>(width) / scaleFactor_, static_cast<float>(height) / scaleFactor_};
    // Placing again would move the canvas to its anchor and back below, telling every transform under it.
    if (!rt->IsPlaced({0, 0}, {0, 0}, {0.5f, 0.5f}, size)) rt->Place({0, 0}, {0, 0}, {0.5f, 0.5f}, {}, size);
    transform().SetLocalPosition({static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 0});
    transform().SetLocalRotation(Quaternion::identity());
    transform().SetLocalScale({scaleFactor_, scaleFactor_, 1});
}

void Canvas::RecordRefreshState(RefreshRecord& out) const {
    out.Add(sortingOrder);
    out.Add(referenceResolution);
    out.Add(matchWidthOrHeight);
    out.Add(navigation);
    out.Add(scaleFactor_);
}

void CanvasGroup::RecordRefreshState(RefreshRecord& out) const {
    out.Add(interactable);
    out.Add(ignoreParentGroups);
}

GroupState GroupStateOf(const SceneObject& object) {
    GroupState s;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (const auto& c : t->sceneObject().components()) {
            auto* g = CachedCast<CanvasGroup>(c.get());
            if (!g || !g->enabled() || g->destroyPending()) continue;
            s.alpha *= Mathf::Clamp01(g->alpha);
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            // Stops the walk here, after this group's own values have been counted.
            if (g->ignoreParentGroups) return s;
        }
    }
    return s;
}

}  // namespace Korvane::Engine::Ui
