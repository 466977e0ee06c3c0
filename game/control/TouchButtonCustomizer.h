#pragma once
// The layout editor's handle on one movable element of the touch HUD. It restores the element's saved
// place and size the first time the HUD is shown; while the editor is open (and only then is it
// enabled) a finger drags the element and the shared size slider resizes the one last touched; closing
// the editor saves every element.
//
// Stored keys, with base = "TouchCustomize_" + the element's key part:
//   "TouchCustomize_"        int 1    a layout has been saved at least once
//   base                     int 1    this element has a saved layout
//   base + "_p_" + x / y / z float    world position (window pixels)
//   base + "_s_" + x / y / z float    uniform local scale, the same value in all three
// A stored layout that cannot be the element's (a missing or non-finite value, a scale outside the
// slider's range, a centre off the screen) is ignored and the template layout kept.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine::Ui {
class RectTransform;
class Slider;
}  // namespace Korvane::Engine::Ui

namespace Korvane::Tessary::Control {

class TouchButtonCustomizer : public Engine::Component {
public:
    static constexpr const char* BaseKey = "TouchCustomize_";
    static constexpr float MinScale = 0.5f;  // the size slider's range
    static constexpr float MaxScale = 2.0f;

    // The element being dragged and the one the size slider controls, shared by every customiser of
    // the current peer.
    static TouchButtonCustomizer* DraggingButton();
    static TouchButtonCustomizer* lastSelectedButton();

    std::string PrefsName;  // the key part; the element's object name when empty
    Engine::Ref<Engine::Ui::RectTransform> target;  // the element moved and scaled; its own rect when unset
    float SliderTopSpace = 20;                      // UI units between the element's top edge and the slider
    Engine::Ref<Engine::Ui::Slider> HUDSizeSlider;  // handed over by the editor before it enables this
    Engine::Vector3 OriginLocation;  // world position of the template layout, captured at start
    Engine::Vector3 OriginScale;     // local scale of the template layout

    std::string CurrentButtonBaseKey() const { return BaseKey + PrefsName; }
    std::string PosKey() const { return CurrentButtonBaseKey() + "_p_"; }
    std::string ScaleKey() const { return CurrentButtonBaseKey() + "_s_"; }

    void Load();
    void Save();
    void ResetToDefault();
    static bool IsInRect(const Engine::Ui::RectTransform& rect, Engine::Vector2 screenPoint);

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void DeleteKeys();
    Engine::Vector2 originAnchoredPosition_;  // the template place, kept in UI units so a resize keeps it
};

}  // namespace Korvane::Tessary::Control
