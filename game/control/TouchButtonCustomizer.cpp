/*
 * Lets a finger move and resize a touch HUD element and keeps the result in the peer's
 * preferences. Start records the template layout, applies a stored one over it and then disables
 * the component, so the per-frame work waits until it is enabled again. Instances coordinate
 * through two shared references: one element at a time is dragged, and the one last touched takes
 * its scale from the shared slider. Dragging and resizing change only the transform; nothing is
 * stored until Save is called.
 */
#include "game/control/TouchButtonCustomizer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "game/control/TouchScreenInputWrapper.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary::Control {

using Engine::TouchPhase;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// Held per peer, so peers sharing a process do not disturb each other's drag or selection.
struct CustomizeStatics {
    Engine::Ref<TouchButtonCustomizer> dragging;
    Engine::Ref<TouchButtonCustomizer> lastSelected;
};

CustomizeStatics& Statics() { return Engine::Peer::Current().Statics<CustomizeStatics>(); }

constexpr const char* Axes[] = {"x", "y", "z"};

}  // namespace

TouchButtonCustomizer* TouchButtonCustomizer::DraggingButton() { return Statics().dragging.get(); }

TouchButtonCustomizer* TouchButtonCustomizer::lastSelectedButton() { return Statics().lastSelected.get(); }

bool TouchButtonCustomizer::IsInRect(const Engine::Ui::RectTransform& rect, Vector2 screenPoint) {
    return rect.ContainsScreenPoint(screenPoint);
}

void TouchButtonCustomizer::Awake() {
    if (PrefsName.empty()) PrefsName = sceneObject().name();
}

void TouchButtonCustomizer::Start() {
    if (!target) target = sceneObject().GetComponent<Engine::Ui::RectTransform>();
    if (target) {
        // The template must be captured before Load moves the element, or ResetToDefault would
        // return to the stored layout instead.
        OriginLocation = target->transform().position();
        OriginScale = target->transform().localScale();
        originAnchoredPosition_ = target->anchoredPosition();
    }
    Load();
    SetEnabled(false);
}

void TouchButtonCustomizer::DeleteKeys() {
    Engine::KeyValueStore& prefs = sceneObject().peer().Prefs();
    prefs.DeleteKey(CurrentButtonBaseKey());
    for (const char* axis : Axes) {
        prefs.DeleteKey(PosKey() + axis);
        prefs.DeleteKey(ScaleKey() + axis);
    }
}

void TouchButtonCustomizer::Load() {
    Engine::Peer& peer = sceneObject().peer();
    Engine::KeyValueStore& prefs = peer.Prefs();
    // Without the shared marker, this element's own keys count as leftovers and are removed, so a
    // later Save cannot bring stale values back into use.
    if (!prefs.HasKey(BaseKey)) {
        DeleteKeys();
        return;
    }
    if (!prefs.HasKey(CurrentButtonBaseKey()) || !target) return;
    Vector3 position, scale;
    bool sound = true;
    for (int i = 0; i < 3; ++i) {
        const std::string p = PosKey() + Axes[i], s = ScaleKey() + Axes[i];
        sound = sound && prefs.HasKey(p) && prefs.HasKey(s);
        // NAN as the fallback makes a missing value fail the finite check below as well.
        position[i] = prefs.GetFloat(p, NAN);
        scale[i] = prefs.GetFloat(s, NAN);
        sound = sound && std::isfinite(position[i]) && std::isfinite(scale[i]);
    }
    const float w = static_cast<float>(peer.Display().width), h = static_cast<float>(peer.Display().height);
    // The bounds are inclusive and in window pixels: on a 1920 by 1080 display a stored x of 2000
    // is refused, as can happen to a layout saved in a larger window.
    sound = sound && scale.x >= MinScale && scale.x <= MaxScale && position.x >= 0 && position.x <= w &&
            position.y >= 0 && position.y <= h;
    if (!sound) {
        Utilities::LogUtilities::LogWarning(sceneObject(), "stored touch layout of " + PrefsName +
                                                               " is unusable; keeping the default");
        return;
    }
    target->transform().SetPosition(position);
    target->transform().SetLocalScale({scale.x, scale.x, scale.x});
}

void TouchButtonCustomizer::Save() {
    if (!target) return;
    Engine::KeyValueStore& prefs = sceneObject().peer().Prefs();
    // Load wipes this element's keys unless the shared marker exists, so it is written along with
    // the element's own.
    prefs.SetInt(BaseKey, 1);
    prefs.SetInt(CurrentButtonBaseKey(), 1);
    const Vector3 position = target->transform().position();
    const float scale = target->transform().localScale().x;
    for (int i = 0; i < 3; ++i) {
        prefs.SetFloat(PosKey() + Axes[i], position[i]);
        prefs.SetFloat(ScaleKey() + Axes[i], scale);
    }
}

void TouchButtonCustomizer::ResetToDefault() {
    if (target) {
        target->SetAnchoredPosition(originAnchoredPosition_);
        target->transform().SetLocalScale(OriginScale);
    }
    // Update would otherwise copy the slider's value back onto the selected element and undo the
    // restored scale. The stored keys stay as they were.
    Statics().lastSelected = nullptr;
}

void TouchButtonCustomizer::Update() {
    if (!target) return;
    CustomizeStatics& shared = Statics();
    Engine::Ui::RectTransform* sliderRect =
        HUDSizeSlider ? HUDSizeSlider->sceneObject().GetComponent<Engine::Ui::RectTransform>() : nullptr;
    for (const Engine::Touch& touch : TouchScreenInputWrapper::touches()) {
        // A finger on the slider is resizing, even where the slider floats over another button.
        const bool onSlider = sliderRect && sliderRect->sceneObject().activeInHierarchy() &&
                              IsInRect(*sliderRect, touch.position);
        // The first element to claim a new touch keeps it: where two overlap, the second finds
        // dragging already set.
        if (touch.phase == TouchPhase::Began && !shared.dragging && !onSlider && IsInRect(*target, touch.position)) {
            shared.dragging = this;
            shared.lastSelected = this;
            // The slider may still hold another element's size; giving it this one's scale first
            // stops the resize below from making the element jump.
            if (HUDSizeSlider) HUDSizeSlider->SetValueWithoutNotify(target->transform().localScale().x);
        }
        if (shared.dragging == this) target->transform().SetPosition({touch.position.x, touch.position.y, 0});
    }
    if (shared.lastSelected == this && sliderRect) {
        const float s = HUDSizeSlider->value();
        target->transform().SetLocalScale({s, s, s});
        Engine::Transform& slider = HUDSizeSlider->transform();
        const Vector3 at = target->transform().localPosition();
        // For an element 160 units high at scale 1.5 and y 100, with the default space, this gives
        // 100 + 20 + 120 = 240.
        const float top = at.y + SliderTopSpace + 0.5f * target->rect().height * target->transform().localScale().y;
        // Above the element, but never past the sides of the screen, where it could not be reached.
        float x = at.x;
        if (const Engine::Ui::RectTransform* parent = sliderRect->parentRectTransform()) {
            const Engine::Ui::Rect area = parent->rect();
            const float half = 0.5f * sliderRect->size().x;
            // The inner max keeps the upper bound from falling below the lower, which std::clamp
            // does not permit, when the parent is narrower than the slider. A parent from -960 to
            // 960 and a slider 440 wide limit x to -740..740.
            x = std::clamp(x, area.x + half, std::max(area.x + half, area.x + area.width - half));
        }
        slider.SetLocalPosition({x, top, slider.localPosition().z});
        if (!sliderRect->sceneObject().activeSelf()) {
            sliderRect->transform().SetAsLastSibling();  // drawn over the buttons it floats above
            sliderRect->sceneObject().SetActive(true);
        }
    }
}

void TouchButtonCustomizer::OnDisable() {
    if (Statics().dragging == this) Statics().dragging = nullptr;  // the editor closed under the finger
}

void TouchButtonCustomizer::LateUpdate() {
    // Only after every element has followed this frame's touches, so the dragged one reaches the point
    // where its finger was lifted whichever element runs first.
    for (const Engine::Touch& touch : TouchScreenInputWrapper::touches())
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) Statics().dragging = nullptr;
}

}  // namespace Korvane::Tessary::Control
