/*
 * Implements the value controls of the widget kit. A setter limits the new value, stores it,
 * redraws the child objects and only then runs listeners, so a listener reads the new state and
 * may call back into the control. Pointer, navigation and keyboard handlers go through the same
 * setters. RecordRefreshState lists the values that UpdateVisuals depends on or writes, so a new
 * input to the visuals belongs there too. Callbacks added to buttons capture the control itself,
 * which is why drop-downs and selectors undo them when destroyed.
 */
#include "engine/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/InputState.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Widgets.h"

namespace Korvane::Engine::Ui {

namespace {
// A rect a control moves in UpdateVisuals, wherever it lies.
void RecordMovedRect(RefreshRecord& out, const RectTransform* rect) {
    // The pointer is recorded even when null, so assigning, swapping or clearing the rect changes
    // the record.
    out.Add(rect);
    if (!rect) return;
    rect->RecordRefreshState(out);
    out.Add(rect->transform().poseVersion());
}
}  // namespace

// ---- Slider ----

float Slider::Limit(float v) const {
    // The ends may be given in either order; std::clamp requires the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through the clamp and never equal value_, so SetValue would notify on every
    // call.
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    float next = Limit(v);
    if (next == value_) return;
    value_ = next;
    UpdateVisuals();
    InvokeListeners(onValueChanged, "Slider.onValueChanged", value_);
}

void Slider::SetValueWithoutNotify(float v) {
    // Redraws even when the value is the same, so this also brings the visuals in line after
    // minValue or maxValue changed.
    value_ = Limit(v);
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    // Equal ends would divide by zero. A reversed range works: from 10 to 0, a value of 4 gives -6
    // / -10 = 0.6.
    return maxValue == minValue ? 0.f : Mathf::Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01(t)); }

void Slider::SetFromPointer(Vector2 pixel) {
    if (!IsInteractable()) return;
    // The canvas scale is part of the transform, so the inverse turns window pixels into the
    // slider's own units. With r.x = -100 and a width of 200, a local x of 50 gives 150 / 200 =
    // 0.75.
    Vector3 local = transform().InverseTransformPoint({pixel.x, pixel.y, 0});
    Rect r = sceneObject().GetComponent<RectTransform>()->rect();
    if (r.width <= 0) return;
    SetNormalizedValue((local.x - r.x) / r.width);
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEvent& e) { SetFromPointer(e.position); }

bool Slider::OnMove(MoveDirection direction) {
    if (direction != MoveDirection::Left && direction != MoveDirection::Right) return false;
    // Left and right still return true while the slider is not interactable; only the value stays
    // put.
    if (!IsInteractable()) return true;
    float step = wholeNumbers ? 1.f : (maxValue - minValue) * 0.1f;
    SetValue(value_ + (direction == MoveDirection::Right ? step : -step));
    return true;
}

void Slider::UpdateVisuals() {
    Selectable::UpdateVisuals();
    float t = normalizedValue();
    if (RectTransform* f = fillRect.get()) {
        // With no size delta the fill spans exactly its anchors: t = 0.25 covers the left quarter
        // of its parent.
        f->SetAnchors({0, 0}, {t, 1});
        f->SetSizeDelta({0, 0});
        f->SetAnchoredPosition({0, 0});
    }
    if (RectTransform* h = handleRect.get()) {
        // Both anchors meet at t, so the handle moves without being stretched.
        h->SetAnchors({t, 0.5f}, {t, 0.5f});
        h->SetAnchoredPosition({0, 0});
    }
}

void Slider::RecordRefreshState(RefreshRecord& out) const {
    Selectable::RecordRefreshState(out);
    out.Add(value_);
    out.Add(minValue);
    out.Add(maxValue);
    RecordMovedRect(out, fillRect.get());
    RecordMovedRect(out, handleRect.get());
}

// ---- Switch ----

void Switch::SetIsOn(bool on, bool notify) {
    if (on == isOn_) return;
    // Stored before any event runs; a listener that sets the same state again returns at the check
    // above.
    isOn_ = on;
    UpdateVisuals();
    if (!notify) return;
    InvokeListeners(onValueChanged, "Switch.onValueChanged", isOn_);
    InvokeListeners(isOn_ ? OnEvents : OffEvents, isOn_ ? "Switch.OnEvents" : "Switch.OffEvents");
}

void Switch::UpdateVisuals() {
    Selectable::UpdateVisuals();
    if (Image* t = track.get()) t->color = isOn_ ? onColor : offColor;
    if (RectTransform* k = knob.get()) {
        // Anchor and pivot share x, so the knob's left edge lines up with its parent's left edge
        // when off, and right with right when on, whatever its width. The 6 units then inset it
        // from that edge.
        float x = isOn_ ? 1.f : 0.f;
        k->SetAnchors({x, 0.5f}, {x, 0.5f});
        k->SetPivot({x, 0.5f});
        k->SetAnchoredPosition({isOn_ ? -6.f : 6.f, 0});
    }
}

void Switch::RecordRefreshState(RefreshRecord& out) const {
    Selectable::RecordRefreshState(out);
    out.Add(isOn_);
    out.Add(onColor);
    out.Add(offColor);
    const Image* t = track.get();
    out.Add(t);
    if (t) out.Add(t->color);
    RecordMovedRect(out, knob.get());
}

// ---- Dropdown ----

void Dropdown::SetValue(int v) {
    // An empty list needs its own case: the upper bound would be -1, below the lower one, which
    // std::clamp does not allow.
    int next = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (next == value_) {
        // The same index may now name a different text, because options can be edited directly;
        // the caption is redrawn without notifying.
        RefreshShownValue();
        return;
    }
    value_ = next;
    RefreshShownValue();
    InvokeListeners(onValueChanged, "Dropdown.onValueChanged", value_);
}

void Dropdown::SetValueWithoutNotify(int v) {
    value_ = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    // Options may have shrunk since value_ was set, so the index is checked again and the caption
    // is emptied when it no longer fits.
    if (Text* t = captionText.get())
        t->SetText(value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[static_cast<std::size_t>(value_)] : "");
}

void Dropdown::OnPointerClick(const PointerEvent&) {
    if (!IsInteractable()) return;
    if (expanded()) Hide();
    else Show();
}

void Dropdown::Show() {
    if (expanded() || !IsInteractable()) return;
    // The list goes on top of the whole canvas, under the control.
    Canvas* root = nullptr;
    // There is no break, so the outermost canvas wins over nested ones.
    for (Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->sceneObject().GetComponent<Canvas>()) root = c;
    if (!root) return;
    RectTransform* canvasRect = root->sceneObject().GetComponent<RectTransform>();

    // The blocker stretches over the canvas, and its button closes the list when a press lands
    // beside it.
    RectTransform* blocker = CreateUiObject("Dropdown Blocker", canvasRect);
    blocker->Stretch();
    Image* shade = blocker->sceneObject().AddComponent<Image>();
    shade->color = {0, 0, 0, 0.3f};
    Button* close = blocker->sceneObject().AddComponent<Button>();
    close->onClick.Add([this] { Hide(); });
    blocker_ = &blocker->sceneObject();

    Vector3 corners[4];
    sceneObject().GetComponent<RectTransform>()->GetWorldCorners(corners);
    // The list becomes a child of the canvas, so the control's corners are converted to canvas
    // units to place and size it.
    Vector3 bottomLeft = root->transform().InverseTransformPoint(corners[0]);
    Vector3 topLeft = root->transform().InverseTransformPoint(corners[3]);
    Vector3 bottomRight = root->transform().InverseTransformPoint(corners[1]);
    float width = bottomRight.x - bottomLeft.x;
    float height = itemHeight * static_cast<float>(options.size());
    Rect canvasArea = canvasRect->rect();
    // canvasArea.y is the bottom edge. Five entries of 96 need 480 units: with the control's
    // bottom at -100 and the canvas's at -540, the list would reach -580, so it opens upwards.
    bool below = bottomLeft.y - height >= canvasArea.y;

    RectTransform* list = CreateUiObject("Dropdown List", canvasRect);
    // The pivot is the list's top left corner when it hangs from the control's bottom edge, and
    // its bottom left corner when it rises from the top edge.
    list->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, below ? 1.f : 0.f},
                below ? Vector2{bottomLeft.x, bottomLeft.y} : Vector2{topLeft.x, topLeft.y}, {width, height});
    Image* panel = list->sceneObject().AddComponent<Image>();
    panel->color = Theme::Panel();
    panel->raycastTarget = true;
    for (std::size_t i = 0; i < options.size(); ++i) {
        Button* entry = CreateButton(list, options[i]);
        RectTransform& rt = *entry->sceneObject().GetComponent<RectTransform>();
        // Entries span the list's width and stack down from its top: with a height of 96, the
        // third sits at -192.
        rt.Place({0, 1}, {1, 1}, {0.5f, 1}, {0, -itemHeight * static_cast<float>(i)}, {0, itemHeight});
        if (Graphic* g = entry->targetGraphic.get())
            g->color = static_cast<int>(i) == value_ ? Theme::Accent() : Theme::Control();
        int index = static_cast<int>(i);
        entry->onClick.Add([this, index] { Select(index); });
    }
    list_ = &list->sceneObject();
}

void Dropdown::Hide() {
    if (SceneObject* l = list_.get()) Object::Destroy(l);
    if (SceneObject* b = blocker_.get()) Object::Destroy(b);
    // Cleared at once, so expanded() is false as soon as Hide returns.
    list_ = nullptr;
    blocker_ = nullptr;
}

void Dropdown::Select(int index) {
    // Closing first means listeners of the new value find the list already closed.
    Hide();
    SetValue(index);
}

bool Dropdown::OnMove(MoveDirection direction) {
    if (!expanded() || (direction != MoveDirection::Up && direction != MoveDirection::Down)) return false;
    // Entry 0 is at the top, so down raises the index. SetValue clamps at both ends, where nothing
    // is notified.
    SetValue(value_ + (direction == MoveDirection::Down ? 1 : -1));
    return true;
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    Hide();
}

// The list and blocker live under the canvas, not under this control, and their buttons call back
// into it, so they must go with it.
void Dropdown::OnDestroy() { Hide(); }

void Dropdown::UpdateVisuals() { Selectable::UpdateVisuals(); }

// ---- InputField ----

namespace {
// Decodes one UTF-8 code point starting at `i`; advances `i`. Bad bytes decode as U+FFFD.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
    // Requires i < s.size(). At least one byte is consumed per call, so loops over a string end
    // even on malformed text.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29 gives
    // E9, the letter é.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is left unread, so decoding resumes with it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

std::size_t CodePointCount(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        NextCodePoint(s, i);
        ++n;
    }
    return n;
}

std::string Truncate(const std::string& s, int limit) {
    if (limit <= 0) return s;
    // Cuts between code points, not bytes: "aéb" limited to 2 keeps three bytes.
    std::size_t i = 0;
    for (int n = 0; n < limit && i < s.size(); ++n) NextCodePoint(s, i);
    return s.substr(0, i);
}

void PopCodePoint(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // Continuation bytes are dropped until the lead byte has gone too, so é loses both its
        // bytes in one step.
        if ((c & 0xC0) != 0x80) return;
    }
}
}  // namespace

void InputField::SetText(std::string value) {
    // Limited before comparing, so a longer text that cuts down to the current one counts as no
    // change.
    value = Truncate(value, characterLimit);
    if (value == text_) return;
    text_ = std::move(value);
    ++textChanges_;
    UpdateVisuals();
    InvokeListeners(onValueChanged, "InputField.onValueChanged", text_);
}

void InputField::SetTextWithoutNotify(std::string value) {
    value = Truncate(value, characterLimit);
    if (value != text_) {
        text_ = std::move(value);
        ++textChanges_;
    }
    UpdateVisuals();
}

// Takes a field destroyed during editing out of the shared count; otherwise anyFocused would stay
// true.
InputField::~InputField() { SetFocused(false); }

void InputField::SetFocused(bool focused) {
    // Keeps each field to at most one in the shared count, however often it is activated.
    if (focused == focused_) return;
    focused_ = focused;
    focusedCount_.fetch_add(focused ? 1 : -1, std::memory_order_relaxed);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    SetFocused(true);
    UpdateVisuals();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Focus is dropped before onEndEdit runs, so a listener that deactivates the field again
    // returns at once.
    SetFocused(false);
    UpdateVisuals();
    InvokeListeners(onEndEdit, "InputField.onEndEdit", text_);
}

void InputField::OnPointerClick(const PointerEvent&) { ActivateInputField(); }

void InputField::OnSubmit() { ActivateInputField(); }

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

bool InputField::Accepts(char32_t c) const {
    if (c < 0x20 || c == 0x7F) return false;
    switch (contentType) {
    case ContentType::Standard: return true;
    // A minus sign is accepted only as the first character, a rule that relies on text_ holding
    // what has been typed so far.
    case ContentType::IntegerNumber: return (c >= '0' && c <= '9') || (c == '-' && text_.empty());
    case ContentType::DecimalNumber:
        return (c >= '0' && c <= '9') || (c == '-' && text_.empty()) || (c == '.' && text_.find('.') == std::string::npos);
    }
    return false;
}

void InputField::ProcessKeyboard(const InputState& input) {
    if (!focused_) return;
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    // Edits gather in a copy, so a frame with several keys notifies at most once. Backspaces are
    // applied before the frame's typed text.
    std::string next = text_;
    bool end = false;
    for (KeyCode k : input.keyPresses()) {
        if (k == KeyCode::Backspace) PopCodePoint(next);
        if (k == KeyCode::Return || k == KeyCode::KeypadEnter || k == KeyCode::Escape) end = true;
    }
    const std::string& typed = input.inputString();
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t start = i;
        char32_t c = NextCodePoint(typed, i);
        if (characterLimit > 0 && static_cast<int>(CodePointCount(next)) >= characterLimit) break;
        // The swap is undone straight after the call, because SetText must still compare with the
        // old text. In a decimal field, typing "1.5." in one frame leaves "1.5".
        std::swap(next, text_);  // Accepts looks at the text typed so far
        bool ok = Accepts(c);
        std::swap(next, text_);
        // Appends the original bytes instead of encoding again; undecodable input is dropped.
        if (ok && c != 0xFFFD) next.append(typed, start, i - start);
    }
    // Stored before editing ends, so onEndEdit receives this frame's characters. Escape keeps the
    // text just as Return does.
    SetText(next);
    if (end) DeactivateInputField();
}

void InputField::UpdateVisuals() {
    Selectable::UpdateVisuals();
    // The cursor bar exists only in the displayed string, never in text_.
    if (Text* t = textComponent.get()) t->SetText(focused_ ? text_ + "|" : text_);
    if (Text* p = placeholder.get()) p->sceneObject().SetActive(text_.empty() && !focused_);
}

void InputField::RecordRefreshState(RefreshRecord& out) const {
    Selectable::RecordRefreshState(out);
    out.Add(textChanges_);
    out.Add(focused_);
    const Text* t = textComponent.get();
    out.Add(t);
    if (t) t->RecordRefreshState(out);
    const Text* p = placeholder.get();
    out.Add(p);
    if (p) out.Add(p->sceneObject().activeSelf());
}

// ---- HorizontalSelector ----

void HorizontalSelector::BindButtons() {
    // Can be called repeatedly: a button already bound is skipped, and a replaced one loses its
    // old callback first, so one click never steps twice.
    if (Button* p = previousButton.get(); p && boundPrev_.get() != p) {
        if (Button* old = boundPrev_.get()) old->onClick.Remove(prevKey_);
        prevKey_ = p->onClick.Add([this] { PreviousClick(); });
        boundPrev_ = p;
    }
    if (Button* n = nextButton.get(); n && boundNext_.get() != n) {
        if (Button* old = boundNext_.get()) old->onClick.Remove(nextKey_);
        nextKey_ = n->onClick.Add([this] { ForwardClick(); });
        boundNext_ = n;
    }
}

void HorizontalSelector::OnDestroy() {
    // The buttons may outlive the selector, and their callbacks point to it.
    if (Button* p = boundPrev_.get()) p->onClick.Remove(prevKey_);
    if (Button* n = boundNext_.get()) n->onClick.Remove(nextKey_);
}

void HorizontalSelector::Step(int delta) {
    int n = static_cast<int>(itemList.size());
    if (n == 0) return;
    int next = index + delta;
    // The remainder of a negative number is negative in C++, hence the second step: from 0 back by
    // one among 3 items, -1 + 3 = 2 selects the last.
    if (loopSelection) next = ((next % n) + n) % n;
    else next = std::clamp(next, 0, n - 1);
    // Reached at a clamped end or with a single item; listeners hear nothing.
    if (next == index) return;
    index = next;
    UpdateUI();
    InvokeListeners(onValueChanged, "HorizontalSelector.onValueChanged", index);
}

void HorizontalSelector::PreviousClick() { Step(-1); }
void HorizontalSelector::ForwardClick() { Step(+1); }

void HorizontalSelector::UpdateUI() {
    Text* t = label.get();
    if (!t) return;
    t->SetText(index >= 0 && index < static_cast<int>(itemList.size()) ? itemList[static_cast<std::size_t>(index)].itemTitle : "");
}

}  // namespace Korvane::Engine::Ui
