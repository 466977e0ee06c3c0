#pragma once
// The controls of the widget kit: slider, on/off switch, drop-down, text input and horizontal selector.
// Each keeps its value and events; the visuals are child objects it updates (see Widgets.h for the
// standard look). Handlers such as Slider::SetValue are what pointer input ends up calling, so code and
// tests can drive a control directly.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Engine {
class InputState;
}

namespace Korvane::Engine::Ui {

class Text;
class Image;

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    Ref<RectTransform> fillRect;    // stretched from the left to the value
    Ref<RectTransform> handleRect;  // centred on the value

    float value() const { return value_; }
    // Clamped to [minValue, maxValue] (rounded when wholeNumbers); notifies when it changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    bool TakesDrags() const override { return true; }
    // Left and right step a tenth of the range (one when wholeNumbers).
    bool OnMove(MoveDirection direction) override;
    void UpdateVisuals() override;
    void RecordRefreshState(RefreshRecord& out) const override;

private:
    float Limit(float v) const;
    void SetFromPointer(Vector2 pixel);
    float value_ = 0;
};

class Switch : public Selectable {
public:
    Event<bool> onValueChanged;
    Event<> OnEvents, OffEvents;  // run after onValueChanged when it turns on / off
    Ref<RectTransform> knob;      // sits left when off, right when on
    Ref<Image> track;
    Color onColor{0.18f, 0.72f, 0.42f, 1};
    Color offColor{0.35f, 0.37f, 0.42f, 1};

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on, bool notify = true);
    void Toggle() { SetIsOn(!isOn_); }
    void OnPointerClick(const PointerEvent&) override {
        if (IsInteractable()) Toggle();
    }
    void OnSubmit() override { OnPointerClick({}); }
    void UpdateVisuals() override;
    void RecordRefreshState(RefreshRecord& out) const override;

private:
    bool isOn_ = false;
};

class Dropdown : public Selectable {
public:
    std::vector<std::string> options;
    Event<int> onValueChanged;
    Ref<Text> captionText;
    float itemHeight = 96;  // UI units per entry of the open list

    int value() const { return value_; }
    // Clamped to the options; notifies when it changes.
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    // Shows the selected option in the caption.
    void RefreshShownValue();
    bool expanded() const { return static_cast<bool>(list_); }
    void Show();
    void Hide();
    // Picks an entry of the open list (what pressing it does).
    void Select(int index);

    void OnPointerClick(const PointerEvent&) override;
    void OnSubmit() override { OnPointerClick({}); }
    // Up and down pick the neighbouring option while the list is open.
    bool OnMove(MoveDirection direction) override;
    void OnDisable() override;
    void OnDestroy() override;
    void UpdateVisuals() override;

private:
    int value_ = 0;
    Ref<SceneObject> list_, blocker_;
};

class InputField : public Selectable {
public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber };

    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // code points; 0 = no limit
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Ref<Text> textComponent;
    Ref<Text> placeholder;   // shown while the text is empty

    const std::string& text() const { return text_; }
    // Replaces the text (limited to characterLimit); notifies when it changes.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);

    bool isFocused() const { return focused_; }
    // Whether any field of any peer is being edited; while none is, the UI system does not look for one.
    static bool anyFocused() { return focusedCount_.load(std::memory_order_relaxed) > 0; }
    void ActivateInputField();
    // Ends editing (and runs onEndEdit) if focused.
    void DeactivateInputField();
    // Typed text and editing keys of this frame; the UI system calls it while focused.
    void ProcessKeyboard(const InputState& input);

    void OnPointerClick(const PointerEvent&) override;
    // Starts editing: the phone shows its on-screen keyboard.
    void OnSubmit() override;
    void OnDisable() override;
    void UpdateVisuals() override;
    void RecordRefreshState(RefreshRecord& out) const override;
    ~InputField() override;

private:
    bool Accepts(char32_t c) const;
    void SetFocused(bool focused);
    static inline std::atomic<int> focusedCount_{0};  // fields with focused_ set, on every peer's thread
    std::string text_;
    std::uint32_t textChanges_ = 0;  // counts the changes of text_, so a refresh need not copy it
    bool focused_ = false;
};

class HorizontalSelector : public Component {
public:
    struct Item {
        std::string itemTitle;
    };
    std::vector<Item> itemList;
    int index = 0;
    bool loopSelection = true;
    Event<int> onValueChanged;   // the new index, after a step by the player
    Ref<Text> label;
    Ref<Button> previousButton, nextButton;

    // Subscribes to the two buttons (done at Start when not yet done).
    void BindButtons();
    void Start() override { BindButtons(); }
    void OnDestroy() override;
    void CreateNewItem(std::string title) { itemList.push_back({std::move(title)}); }
    // One step back / forward (wrapping with loopSelection), then redraw and notify.
    void PreviousClick();
    void ForwardClick();
    // Redraws the label from the item at `index` (empty when there is none).
    void UpdateUI();

private:
    void Step(int delta);
    DelegateKey prevKey_, nextKey_;
    Ref<Button> boundPrev_, boundNext_;
};

}  // namespace Korvane::Engine::Ui
