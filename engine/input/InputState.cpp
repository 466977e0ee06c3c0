// One peer's input: keys, mouse, touches and gamepads as injected by the platform or a test, turned each
// frame into the named axes and buttons the game reads.
//
// Sections: Injection (events in), Frame (edges, axes smoothed), Queries (what the game asks).
#include "engine/input/InputState.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Engine {

namespace {
constexpr int Index(KeyCode k) { return static_cast<int>(k); }
constexpr int Index(GamepadAxis a) { return static_cast<int>(a); }
constexpr int Index(GamepadButton b) { return static_cast<int>(b); }
// Code 0 is rejected along with negatives and Count, so a key that passes can index the key arrays
// directly. The release loop in Apply starts at 1 for the same reason.
bool ValidKey(KeyCode k) { return Index(k) > 0 && Index(k) < Index(KeyCode::Count); }
bool ValidButton(int b) { return b >= 0 && b < MouseButtonCount; }
}  // namespace

// Each definition goes through SetAxis, so a later SetAxis with the same name replaces a default
// instead of adding a second one. Fields not set here keep the defaults of AxisDefinition.
InputState::InputState() {
    using M = AxisDefinition::Mouse;
    AxisDefinition horizontal;
    horizontal.name = "Horizontal";
    horizontal.positiveKeys = {KeyCode::RightArrow, KeyCode::D};
    horizontal.negativeKeys = {KeyCode::LeftArrow, KeyCode::A};
    horizontal.gamepadAxis = GamepadAxis::LeftX;
    SetAxis(horizontal);

    AxisDefinition vertical;
    vertical.name = "Vertical";
    vertical.positiveKeys = {KeyCode::UpArrow, KeyCode::W};
    vertical.negativeKeys = {KeyCode::DownArrow, KeyCode::S};
    vertical.gamepadAxis = GamepadAxis::LeftY;
    vertical.gamepadScale = -1;
    SetAxis(vertical);

    AxisDefinition mouseX;
    mouseX.name = "Mouse X";
    mouseX.mouse = M::X;
    mouseX.gamepadAxis = GamepadAxis::RightX;
    // Full stick deflection adds 10 units per second, the same as moving the mouse 100 pixels per
    // second at the default mouseScale of 0.1.
    mouseX.gamepadScale = 10;
    mouseX.gamepadPerSecond = true;
    SetAxis(mouseX);

    AxisDefinition mouseY;
    mouseY.name = "Mouse Y";
    mouseY.mouse = M::Y;
    mouseY.gamepadAxis = GamepadAxis::RightY;
    mouseY.gamepadScale = -10;
    mouseY.gamepadPerSecond = true;
    SetAxis(mouseY);

    AxisDefinition wheel;
    wheel.name = "Mouse ScrollWheel";
    wheel.mouse = M::Wheel;
    SetAxis(wheel);

    AxisDefinition fire3;
    fire3.name = "Fire3";
    fire3.positiveKeys = {KeyCode::LeftShift};
    fire3.positiveButtons = {GamepadButton::LeftStick};
    SetAxis(fire3);

    AxisDefinition jump;
    jump.name = "Jump";
    jump.positiveKeys = {KeyCode::Space};
    jump.positiveButtons = {GamepadButton::South};
    SetAxis(jump);
}

// ---- Injection ----

void InputState::Push(EventArgs a) {
    // Only queues: nothing a query reads changes until BeginFrame hands the event to Apply. The
    // trailing fields of EventArgs have defaults, so callers list just what their kind of event
    // uses.
    Event e;
    e.kind = a.kind;
    e.code = a.code;
    e.sub = a.sub;
    e.vec = a.vec;
    e.value = a.value;
    queue_.push_back(std::move(e));
}

void InputState::KeyDown(KeyCode key, bool repeat) { Push({EventKind::KeyDown, Index(key), repeat ? 1 : 0}); }
void InputState::KeyUp(KeyCode key) { Push({EventKind::KeyUp, Index(key)}); }
void InputState::Text(std::string_view utf8) {
    // Builds its Event directly because EventArgs has no text field. The characters are copied, so
    // the caller's buffer may go away before the next frame.
    Event e;
    e.kind = EventKind::Text;
    e.text = std::string(utf8);
    queue_.push_back(std::move(e));
}
void InputState::MouseMove(Vector2 position) { Push({EventKind::MouseMove, 0, 0, position}); }
void InputState::MouseMoveRelative(Vector2 delta) { Push({EventKind::MouseRelative, 0, 0, delta}); }
void InputState::MouseButtonDown(int button, Vector2 position) {
    Push({EventKind::MouseDown, button, 0, position});
}
void InputState::MouseButtonUp(int button, Vector2 position) {
    Push({EventKind::MouseUp, button, 0, position});
}
void InputState::MouseWheel(float notches) { Push({EventKind::Wheel, 0, 0, {}, notches}); }
void InputState::TouchBegan(int id, Vector2 p) { Push({EventKind::TouchBegan, id, 0, p}); }
void InputState::TouchMoved(int id, Vector2 p) { Push({EventKind::TouchMoved, id, 0, p}); }
void InputState::TouchEnded(int id, Vector2 p) { Push({EventKind::TouchEnded, id, 0, p}); }
void InputState::TouchCanceled(int id) { Push({EventKind::TouchCanceled, id}); }
void InputState::GamepadConnected(int id) { Push({EventKind::PadConnected, id}); }
void InputState::GamepadDisconnected(int id) { Push({EventKind::PadDisconnected, id}); }
void InputState::GamepadAxisMoved(int id, GamepadAxis axis, float value) {
    Push({EventKind::PadAxis, id, Index(axis), {}, value});
}
void InputState::GamepadButtonDown(int id, GamepadButton b) { Push({EventKind::PadDown, id, Index(b)}); }
void InputState::GamepadButtonUp(int id, GamepadButton b) { Push({EventKind::PadUp, id, Index(b)}); }
void InputState::ReleaseAll() { Push({EventKind::ReleaseAll}); }

// ---- Frame ----

void InputState::BeginFrame(float unscaledDeltaTime) {
    // A negative time counts as 0, so smoothing cannot run backwards. The value is kept because
    // ExtraSources scales per-second gamepad axes by it when they are queried later in the frame.
    frameDelta_ = std::max(0.f, unscaledDeltaTime);
    // Everything that lasts one frame is cleared before any event is applied: edges, presses,
    // text, mouse movement and wheel. Held keys and buttons, the mouse position and pad axes carry
    // over, since events report only their changes.
    keyDown_.fill(false);
    keyUp_.fill(false);
    mouseDown_.fill(false);
    mouseUp_.fill(false);
    presses_.clear();
    text_.clear();
    mouseDelta_ = {};
    wheel_ = 0;
    for (Pad& pad : pads_) {
        pad.down.fill(false);
        pad.up.fill(false);
    }

    // Touches that ended last frame are dropped only now, so readers had a full frame to see Ended
    // or Canceled. This must precede Apply, or a new touch reusing the finger id would still find
    // the old one.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    // Must be empty before the deferred events run. A touch end held back last frame would
    // otherwise find its finger still listed and be put off again.
    beganThisFrame_.clear();

    // Deferred events are older than the queued ones, so they go first. They are swapped into a
    // local list because Apply may add to deferred_ while this loop runs, and those additions have
    // to wait for the next frame.
    std::vector<Event> events;
    events.swap(deferred_);
    events.insert(events.end(), std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    for (const Event& e : events) Apply(e);

    // Smoothing runs after the events so that it uses this frame's keys. Only the key and button
    // part is smoothed; mouse and stick input is added at query time by ExtraSources.
    for (Axis& axis : axes_) {
        const AxisDefinition& d = axis.def;
        float target = KeyTarget(d);
        // A negative product means the value and the target lie on opposite sides of 0. With value
        // 0.6, target -1, sensitivity 3 and a 0.1 s frame, the value drops to 0 here and the step
        // below takes it to -0.3. Without the snap it would only come down to 0.3.
        if (d.snap && target != 0 && axis.value * target < 0) axis.value = 0;
        // With nothing pressed, or with both directions cancelling out, the target is 0 and
        // gravity sets the speed of return.
        float rate = target != 0 ? d.sensitivity : d.gravity;
        axis.value = Mathf::MoveTowards(axis.value, target, rate * frameDelta_);
    }
}

void InputState::SetKey(KeyCode key, bool down, bool repeat) {
    if (!ValidKey(key)) return;
    int i = Index(key);
    if (down) {
        // Recorded before the repeat check, because text editing needs repeats while the edge
        // flags must ignore them. A repeat for a key that is not held therefore appears in the
        // press list but does not make the key held.
        presses_.push_back(key);
        if (repeat || keyHeld_[i]) return;
        keyHeld_[i] = true;
        keyDown_[i] = true;
    } else if (keyHeld_[i]) {
        keyHeld_[i] = false;
        keyUp_[i] = true;
    }
}

void InputState::Apply(const Event& e) {
    switch (e.kind) {
    case EventKind::KeyDown: SetKey(static_cast<KeyCode>(e.code), true, e.sub != 0); break;
    case EventKind::KeyUp: SetKey(static_cast<KeyCode>(e.code), false, false); break;
    case EventKind::Text: text_ += e.text; break;
    case EventKind::MouseMove:
        // Deltas add up over the frame's events: moving from x 10 to 14 and then to 20 gives 4 + 6
        // = 10.
        mouseDelta_ += e.vec - mousePosition_;
        mousePosition_ = e.vec;
        mousePresent_ = true;
        break;
    case EventKind::MouseRelative:
        mouseDelta_ += e.vec;
        mousePresent_ = true;
        break;
    case EventKind::MouseDown:
    case EventKind::MouseUp: {
        mousePresent_ = true;
        // A click carries its own position, so movement not yet reported by a move event is
        // counted here. This happens before the button check, so a click of an unsupported button
        // still moves the pointer.
        if (e.vec != mousePosition_) {
            mouseDelta_ += e.vec - mousePosition_;
            mousePosition_ = e.vec;
        }
        if (!ValidButton(e.code)) break;
        auto b = static_cast<std::size_t>(e.code);
        bool down = e.kind == EventKind::MouseDown;
        // The edges compare with the old held state, so mouseHeld_ must be written last. A
        // duplicate down or up sets no edge.
        if (down && !mouseHeld_[b]) mouseDown_[b] = true;
        if (!down && mouseHeld_[b]) mouseUp_[b] = true;
        mouseHeld_[b] = down;
        break;
    }
    case EventKind::Wheel: wheel_ += e.value; break;
    case EventKind::TouchBegan: {
        if (Touch* t = FindTouch(e.code)) {
            if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) {
                deferred_.push_back(e);  // the id is reused: the new touch starts next frame
                break;
            }
            // A second "down" of a finger we still track: treat it as movement.
            t->deltaPosition += e.vec - t->position;
            t->position = e.vec;
            // A touch that is still Began stays Began, so its start is not hidden by movement in
            // the same frame.
            if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            break;
        }
        touches_.push_back({e.code, e.vec, {}, TouchPhase::Began});
        beganThisFrame_.push_back(e.code);
        break;
    }
    case EventKind::TouchMoved: {
        Touch* t = FindTouch(e.code);
        // A finished touch waiting to be removed ignores movement, which would otherwise bring it
        // back to Moved.
        if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) break;
        t->deltaPosition += e.vec - t->position;
        t->position = e.vec;
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        break;
    }
    case EventKind::TouchEnded:
    case EventKind::TouchCanceled: {
        Touch* t = FindTouch(e.code);
        // An end for an untracked finger is ignored. This happens, for example, when ReleaseAll
        // canceled the touch and it has since been removed.
        if (!t) break;
        // A finger that went down and up within one frame still shows its Began first.
        if (std::ranges::find(beganThisFrame_, e.code) != beganThisFrame_.end()) {
            // A tap that fits inside frame N reads Began in N and Ended in N + 1, and is gone in N
            // + 2.
            deferred_.push_back(e);
            break;
        }
        if (e.kind == EventKind::TouchEnded) {
            // The last stretch of movement counts towards the delta. A cancel event carries no
            // position, so the branch below leaves the touch where it was instead of moving it to
            // the default vector.
            t->deltaPosition += e.vec - t->position;
            t->position = e.vec;
            t->phase = TouchPhase::Ended;
        } else {
            t->phase = TouchPhase::Canceled;
        }
        break;
    }
    case EventKind::PadConnected:
        // A repeated connect keeps the existing pad and its state. Pad events for an id that was
        // never connected are ignored below.
        if (!FindPad(e.code)) pads_.push_back(Pad{e.code});
        break;
    case EventKind::PadDisconnected: std::erase_if(pads_, [&](const Pad& p) { return p.id == e.code; }); break;
    case EventKind::PadAxis:
        if (Pad* p = FindPad(e.code); p && e.sub >= 0 && e.sub < Index(GamepadAxis::Count))
            p->axes[static_cast<std::size_t>(e.sub)] = std::clamp(e.value, -1.f, 1.f);
        break;
    case EventKind::PadDown:
    case EventKind::PadUp:
        if (Pad* p = FindPad(e.code); p && e.sub >= 0 && e.sub < Index(GamepadButton::Count)) {
            auto b = static_cast<std::size_t>(e.sub);
            bool down = e.kind == EventKind::PadDown;
            // As with mouse buttons, the edges are derived from the old held state before it is
            // overwritten.
            if (down && !p->held[b]) p->down[b] = true;
            if (!down && p->held[b]) p->up[b] = true;
            p->held[b] = down;
        }
        break;
    case EventKind::ReleaseAll:
        // Goes through SetKey so that keys really held get an up edge and the rest stay untouched.
        // Mouse and pad buttons follow the same rule. Pads stay connected with centred axes, and
        // events queued after this one still apply in the same frame.
        for (int k = 1; k < KeyCount; ++k) SetKey(static_cast<KeyCode>(k), false, false);
        for (std::size_t b = 0; b < mouseHeld_.size(); ++b) {
            if (mouseHeld_[b]) mouseUp_[b] = true;
            mouseHeld_[b] = false;
        }
        for (Touch& t : touches_) t.phase = TouchPhase::Canceled;
        for (Pad& p : pads_) {
            for (std::size_t b = 0; b < p.held.size(); ++b) {
                if (p.held[b]) p.up[b] = true;
                p.held[b] = false;
            }
            p.axes.fill(0);
        }
        break;
    }
}

// The pointer refers into touches_, so it is good only until that vector is next changed.
Touch* InputState::FindTouch(int fingerId) {
    for (Touch& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

InputState::Pad* InputState::FindPad(int id) {
    for (Pad& p : pads_)
        if (p.id == id) return &p;
    return nullptr;
}

// ---- Queries ----

bool InputState::GetKey(KeyCode k) const { return ValidKey(k) && keyHeld_[Index(k)]; }
bool InputState::GetKeyDown(KeyCode k) const { return ValidKey(k) && keyDown_[Index(k)]; }
bool InputState::GetKeyUp(KeyCode k) const { return ValidKey(k) && keyUp_[Index(k)]; }
bool InputState::anyKey() const {
    return std::ranges::any_of(keyHeld_, [](bool b) { return b; }) ||
           std::ranges::any_of(mouseHeld_, [](bool b) { return b; });
}
bool InputState::anyKeyDown() const {
    return std::ranges::any_of(keyDown_, [](bool b) { return b; }) ||
           std::ranges::any_of(mouseDown_, [](bool b) { return b; });
}
bool InputState::GetMouseButton(int b) const { return ValidButton(b) && mouseHeld_[static_cast<std::size_t>(b)]; }
bool InputState::GetMouseButtonDown(int b) const { return ValidButton(b) && mouseDown_[static_cast<std::size_t>(b)]; }
bool InputState::GetMouseButtonUp(int b) const { return ValidButton(b) && mouseUp_[static_cast<std::size_t>(b)]; }

float InputState::GetGamepadAxis(GamepadAxis axis) const {
    // The strongest deflection of all pads wins, sign included: -0.8 on one pad beats 0.5 on
    // another. On a tie the earlier pad is kept, and with no pads the result is 0.
    float best = 0;
    for (const Pad& p : pads_) {
        float v = p.axes[static_cast<std::size_t>(Index(axis))];
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}
bool InputState::GetGamepadButton(GamepadButton b) const {
    return std::ranges::any_of(pads_, [&](const Pad& p) { return p.held[static_cast<std::size_t>(Index(b))]; });
}
bool InputState::GetGamepadButtonDown(GamepadButton b) const {
    return std::ranges::any_of(pads_, [&](const Pad& p) { return p.down[static_cast<std::size_t>(Index(b))]; });
}

void InputState::SetAxis(AxisDefinition definition) {
    for (Axis& a : axes_) {
        if (a.def.name == definition.name) {
            a.def = std::move(definition);
            // The smoothed value belonged to the old bindings, so a replaced axis starts again
            // from rest.
            a.value = 0;
            return;
        }
    }
    // Names stay unique because a match returned above. Adding may move the stored axes, so a
    // pointer obtained earlier from GetAxisDefinition must not be kept across this call.
    axes_.push_back({std::move(definition), 0});
}

const InputState::Axis* InputState::Find(std::string_view name) const {
    for (const Axis& a : axes_)
        if (a.def.name == name) return &a;
    return nullptr;
}

float InputState::KeyTarget(const AxisDefinition& d) const {
    bool pos = std::ranges::any_of(d.positiveKeys, [&](KeyCode k) { return GetKey(k); }) ||
               std::ranges::any_of(d.positiveButtons, [&](GamepadButton b) { return GetGamepadButton(b); });
    bool neg = std::ranges::any_of(d.negativeKeys, [&](KeyCode k) { return GetKey(k); }) ||
               std::ranges::any_of(d.negativeButtons, [&](GamepadButton b) { return GetGamepadButton(b); });
    // Holding both directions gives 1 - 1 = 0, and several bindings held on one side still count
    // as 1.
    return (pos ? 1.f : 0.f) - (neg ? 1.f : 0.f);
}

// The part of an axis that is never smoothed. Mouse movement is already a per-frame amount, so it
// is not multiplied by the frame time.
float InputState::ExtraSources(const AxisDefinition& d) const {
    float v = 0;
    switch (d.mouse) {
    case AxisDefinition::Mouse::X: v += mouseDelta_.x * d.mouseScale; break;
    case AxisDefinition::Mouse::Y: v += mouseDelta_.y * d.mouseScale; break;
    case AxisDefinition::Mouse::Wheel: v += wheel_ * d.mouseScale; break;
    case AxisDefinition::Mouse::None: break;
    }
    if (d.gamepadAxis) {
        float raw = GetGamepadAxis(*d.gamepadAxis);
        float mag = std::fabs(raw);
        // With a dead zone of 0.19, a deflection of 0.595 becomes 0.405 / 0.81 = 0.5, and full
        // deflection still reaches 1. At a scale of 10 per second and a 0.02 s frame, that 0.5
        // adds 0.1.
        if (mag > d.deadZone) {
            // Rescale past the dead zone so a small push starts from 0, not from the dead-zone value.
            float scaled = (mag - d.deadZone) / (1 - d.deadZone) * (raw < 0 ? -1.f : 1.f);
            v += scaled * d.gamepadScale * (d.gamepadPerSecond ? frameDelta_ : 1.f);
        }
    }
    return v;
}

float InputState::GetAxis(std::string_view name) const {
    const Axis* a = Find(name);
    if (!a) return 0;
    float v = a->value + ExtraSources(a->def);
    // Keys and stick together could exceed 1, so ordinary axes are clamped. Axes that carry
    // per-frame movement are not: 20 pixels at a mouseScale of 0.1 must read 2, or fast motion
    // would be cut off.
    return a->def.mouse == AxisDefinition::Mouse::None && !a->def.gamepadPerSecond ? std::clamp(v, -1.f, 1.f) : v;
}

float InputState::GetAxisRaw(std::string_view name) const {
    const Axis* a = Find(name);
    if (!a) return 0;
    // Takes the key target directly in place of the smoothed value, so keys respond at once. Stick
    // and mouse input is the same as in GetAxis.
    float v = KeyTarget(a->def) + ExtraSources(a->def);
    return a->def.mouse == AxisDefinition::Mouse::None && !a->def.gamepadPerSecond ? std::clamp(v, -1.f, 1.f) : v;
}

bool InputState::GetButton(std::string_view name) const {
    const Axis* a = Find(name);
    // Only keys and gamepad buttons count, not sticks or mouse movement. A negative binding held
    // at the same time cancels the press.
    return a && KeyTarget(a->def) > 0;
}

bool InputState::GetButtonDown(std::string_view name) const {
    const Axis* a = Find(name);
    if (!a) return false;
    // Reads the edges rather than KeyTarget, so a tap that began and ended within one frame is
    // still reported.
    return std::ranges::any_of(a->def.positiveKeys, [&](KeyCode k) { return GetKeyDown(k); }) ||
           std::ranges::any_of(a->def.positiveButtons, [&](GamepadButton b) { return GetGamepadButtonDown(b); });
}

bool InputState::GetButtonUp(std::string_view name) const {
    const Axis* a = Find(name);
    if (!a) return false;
    // Released this frame and not still held through another binding.
    bool released = std::ranges::any_of(a->def.positiveKeys, [&](KeyCode k) { return GetKeyUp(k); });
    // If Space is released while the South button still holds Jump, the release is found but
    // GetButton remains true, so the result is false until South is let go too.
    for (const Pad& p : pads_)
        for (GamepadButton b : a->def.positiveButtons)
            if (p.up[static_cast<std::size_t>(Index(b))]) released = true;
    return released && !GetButton(name);
}

}  // namespace Korvane::Engine
