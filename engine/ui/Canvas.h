#pragma once
// Canvas: the root of a widget tree, drawn over the cameras in window pixels. Its transform maps the
// reference resolution (1920×1080 by default) onto the window, matched on height by default so a wider
// phone shows more width. CanvasGroup: opacity and interactivity of everything below it.
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine::Ui {

class Canvas : public Component, public RefreshSource {
public:
    int sortingOrder = 0;                     // higher draws on top and is hit first
    Vector2 referenceResolution{1920, 1080};  // UI units, > 0
    float matchWidthOrHeight = 1;             // 0 matches width, 1 height, between blends (log scale)
    bool navigation = false;  // its controls take keyboard and gamepad focus (menus; not the match HUD)

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Window pixels per UI unit for a window of `width`×`height` pixels.
    float ScaleFor(int width, int height) const;
    float scaleFactor() const { return scaleFactor_; }
    // Fits the canvas's transform and rect to the window; the UI system calls it when it refreshes.
    void FitToScreen(int width, int height);
    void RecordRefreshState(RefreshRecord& out) const override;

private:
    float scaleFactor_ = 1;
};

class CanvasGroup : public Component, public AnimatedAlpha, public RefreshSource {
public:
    float alpha = 1;             // 0..1, multiplies the opacity of everything below
    bool interactable = true;    // false: controls below ignore input (and show their disabled look)
    bool blocksRaycasts = true;  // false: pointers pass through everything below
    bool ignoreParentGroups = false;

    // Fade clips animate `alpha`.
    float animatedAlpha() const override { return alpha; }
    void SetAnimatedAlpha(float a) override { alpha = a; }
    // Only what the state tints read: alpha and raycasts are read where they are used.
    void RecordRefreshState(RefreshRecord& out) const override;
};

// Walks the groups above `object`: the product of their alphas, and whether all allow interaction /
// raycasts. A disabled group component has no effect.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const SceneObject& object);

}  // namespace Korvane::Engine::Ui
