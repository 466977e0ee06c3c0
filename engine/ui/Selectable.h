#pragma once
// Controls that react to pointers (mouse or touch). The UI system finds the topmost raycast target under
// a pointer and hands the events to the nearest PointerHandler on it or above it. A Selectable reacts
// only while it is interactable and every CanvasGroup above it allows interaction.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RefreshRecord.h"

namespace Korvane::Engine::Ui {

struct PointerEvent {
    int pointerId = -1;      // -1 the mouse, otherwise a touch's finger id
    Vector2 position;        // window pixels, origin bottom left
    Vector2 pressPosition;   // where it went down
    Vector2 delta;           // since the last event
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // Whether this handler takes pointers now; one that refuses still blocks what is below it.
    virtual bool AcceptsPointer() const { return true; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    // Whether a drag belongs to this handler; otherwise a drag that starts on it scrolls the scroll view
    // around it instead (a list of buttons scrolls when the finger moves, and a tap still presses).
    virtual bool TakesDrags() const { return false; }
};

// Directions of keyboard and gamepad navigation.
enum class MoveDirection { Left, Right, Up, Down };

class Selectable : public Component, public PointerHandler, public RefreshSource {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // tinted by state
    // Dimmed with the control while it cannot be used, so that a disabled button's caption does not
    // look pressable; left as it is while pressed.
    Ref<Graphic> label;
    Color normalColor = Color::white();
    Color pressedColor{0.75f, 0.75f, 0.75f, 1};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};

    // Interactable itself and allowed by every group above.
    bool IsInteractable() const;
    bool AcceptsPointer() const override { return IsInteractable(); }
    void OnPointerDown(const PointerEvent&) override { pressed_ = true; }
    void OnPointerUp(const PointerEvent&) override { pressed_ = false; }
    void OnDisable() override { pressed_ = false; }
    bool pressed() const { return pressed_; }

    // Reachable by keyboard and gamepad focus (on a canvas with navigation on).
    bool navigable = true;
    // The submit action (Enter, a gamepad's A) on the focused control.
    virtual void OnSubmit() {}
    // A navigation move while focused; true when the control used it (a slider takes left and right).
    virtual bool OnMove(MoveDirection) { return false; }

    // Applies the state tint; the UI system calls it when it refreshes. An override records what it
    // reads and writes in RecordRefreshState as well.
    virtual void UpdateVisuals();
    void RecordRefreshState(RefreshRecord& out) const override;

private:
    bool pressed_ = false;
};

class Button : public Selectable {
public:
    Event<> onClick;

    // What a click does: runs the listeners when the button is interactable. Returns whether it ran.
    bool Click();
    void OnPointerClick(const PointerEvent&) override { Click(); }
    void OnSubmit() override { Click(); }
};

// Runs every listener, logging failures instead of letting them escape into the UI system.
template <class... Args, class... CallArgs>
void InvokeListeners(const Event<Args...>& event, const char* what, CallArgs&&... args);
void LogListenerFailure(const char* what, const std::exception& e);

template <class... Args, class... CallArgs>
void InvokeListeners(const Event<Args...>& event, const char* what, CallArgs&&... args) {
    try {
        DelegateSafeInvoke::SafeInvoke(event, std::forward<CallArgs>(args)...);
    } catch (const std::exception& e) {
        LogListenerFailure(what, e);
    }
}

}  // namespace Korvane::Engine::Ui
