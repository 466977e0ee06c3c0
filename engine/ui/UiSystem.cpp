/*
 * Turns a peer's canvases into drawn graphics, pointer hits and keyboard or gamepad focus.
 * RefreshTrees lays out the root canvases whose recorded state changed, then has Collect flatten
 * the roots into graphics_, clips_ and navigables_, which picking, navigation and drawing read
 * instead of walking the trees. PreUpdate refreshes before it routes mouse, touch, text, wheel and
 * navigation input, so hits are tested against the current layout. DrawOverlay refreshes again
 * before painting, to take in what changed in between.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/CachedCast.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Page.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiRenderContext.h"

namespace Korvane::Engine::Ui {

namespace {

// Visits parents before children and stops at an inactive or dying object, leaving out its whole
// subtree. RecordTree must stop at the same objects, or a change could go unnoticed.
template <class F>
void PreOrder(SceneObject& o, F&& f) {
    if (!o.activeSelf() || o.destroyPending()) return;
    f(o);
    for (Transform* c : o.transform().children()) PreOrder(c->sceneObject(), f);
}

// Children come first, so a layout that measures its children finds nested layouts already done.
void LayoutPostOrder(SceneObject& o) {
    if (!o.activeSelf() || o.destroyPending()) return;
    for (Transform* c : o.transform().children()) LayoutPostOrder(c->sceneObject());
    LayoutRebuilder::LayoutObject(o);
}

// The axis-aligned box of an element's corners, in window pixels.
Rect PixelBounds(const RectTransform& rt) {
    // Taking the minimum and maximum over all four corners keeps the box right for rotated or
    // mirrored elements, whose first corner need not be the bottom left.
    Vector3 w[4];
    rt.GetWorldCorners(w);
    float x0 = w[0].x, x1 = w[0].x, y0 = w[0].y, y1 = w[0].y;
    for (const Vector3& p : w) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Boxes that miss each other give a zero size, never a negative one: spans 0..10 and 20..30 give
// x0 = 20, x1 = 10 and width 0.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Touching edges count as overlap.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

Vector2 CenterOfControl(const Selectable& s) {
    const RectTransform* rt = s.sceneObject().GetComponent<RectTransform>();
    return rt ? PixelBounds(*rt).center() : Vector2{};
}

// Starts at the parent, so a ScrollRect on the component's own object is not found. Disabled ones
// are passed over in favour of one further out.
ScrollRect* EnclosingScroll(const Component& c) {
    for (Transform* t = c.transform().parent(); t; t = t->parent())
        if (ScrollRect* s = t->sceneObject().GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

Vector2 DirectionVector(MoveDirection d) {
    switch (d) {
    case MoveDirection::Left: return {-1, 0};
    case MoveDirection::Right: return {1, 0};
    case MoveDirection::Up: return {0, 1};
    case MoveDirection::Down: return {0, -1};
    }
    return {};
}

// Maps a graphic's local geometry to window pixels and passes it to the painter. It holds
// references to the painter and the texture callback, so it must not outlive the draw call that
// creates it; screen_ is scratch space reused between graphics.
class PainterContext final : public UiRenderContext {
public:
    PainterContext(UiPainter& p, const std::function<std::uint32_t(const Texture&)>& handles)
        : painter_(p), handles_(handles) {}

    void Triangles(const Transform& t, const std::vector<UiVertex>& local, Color color, const Sprite& sprite) override {
        screen_.clear();
        // With a sprite at uv.y 0.5 and height 0.25, a vertex at the top (v = 1) gets 0.5 and one
        // at the bottom (v = 0) gets 0.75.
        for (const UiVertex& v : local) {
            Vector3 p = t.TransformPoint({v.pos.x, v.pos.y, 0});
            // Sprites are uploaded top row first: v grows downward in the texture.
            Vector2 uv{sprite.uv.x + v.uv.x * sprite.uv.width, sprite.uv.y + (1 - v.uv.y) * sprite.uv.height};
            screen_.push_back({{p.x, p.y}, uv});
        }
        std::uint32_t texture = sprite.texture;
        // A ready texture handle wins; otherwise the callback supplies one for the source texture.
        // Without either the handle stays 0, which the painter draws as plain colour.
        if (!texture && sprite.source && handles_) texture = handles_(*sprite.source);
        painter_.Triangles(screen_, color, texture);
    }

    void DrawText(const Transform& t, const Rect& r, std::string_view text, float fontSize, Color color,
                  TextAnchor anchor, bool wrap) override {
        Vector3 a = t.TransformPoint({r.x, r.y, 0}), b = t.TransformPoint({r.x + r.width, r.y + r.height, 0});
        // The font scale is the mapped length of one local unit upward. Under a transform scaled
        // by 2, a font size of 24 becomes 48 pixels. Using a distance rather than a difference in
        // y keeps the size right under rotation.
        Vector3 up = t.TransformPoint({r.x, r.y + 1, 0});
        float scale = Vector3::Distance(a, up);
        painter_.Text(text, {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)},
                      fontSize * scale, color, anchor, wrap);
    }

private:
    UiPainter& painter_;
    const std::function<std::uint32_t(const Texture&)>& handles_;
    std::vector<ScreenVertex> screen_;
};

}  // namespace

UiSystem::UiSystem(Peer& peer) : peer_(peer) {}

// Adding a canvas twice has no effect. The counter moves only when the list really changes, which
// is how RefreshTrees notices that a refresh added or removed a canvas.
void UiSystem::AddCanvas(Canvas& canvas) {
    if (std::ranges::find(canvases_, &canvas) != canvases_.end()) return;
    canvases_.push_back(&canvas);
    ++canvasRegistrations_;
}

void UiSystem::RemoveCanvas(Canvas& canvas) {
    if (std::erase(canvases_, &canvas)) ++canvasRegistrations_;
}

// Returns a shared member that the next call rebuilds, so a reference held across calls changes
// its contents. A canvas with a parent is left out here because the walk of its root's tree
// reaches it.
const std::vector<Canvas*>& UiSystem::RootCanvases() {
    rootCanvases_.clear();
    for (Canvas* c : canvases_)
        if (!c->transform().parent() && !c->sceneObject().destroyPending() && c->enabled()) rootCanvases_.push_back(c);
    // Ascending order puts the topmost canvas last. The instance id breaks ties, so equal orders
    // stay stable: (0, id 7), (5, id 1), (0, id 3) sort to ids 3, 7, 1.
    std::ranges::sort(rootCanvases_, {}, [](const Canvas* c) { return std::pair(c->sortingOrder, c->sceneObject().instanceId()); });
    return rootCanvases_;
}
UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Of(Peer& peer) { return peer.RequireSystem<UiSystem>(); }

UiSystem* UiSystem::Current() {
    Peer* p = Peer::CurrentOrNull();
    return p ? p->GetSystem<UiSystem>() : nullptr;
}

// Created on first use, which may be a mere text measurement without graphics. fontOptions must
// therefore be set before that; later changes do not reach the existing painter.
UiPainter& UiSystem::painter() {
    if (!painter_) {
        painter_ = std::make_unique<UiPainter>(fontOptions);
        if (!painter_->fontError().empty()) Log::Error(painter_->fontError());
    }
    return *painter_;
}

bool UiSystem::InitGraphics(SDL_Window* window) {
    bool ok = painter().InitGraphics(window);
    if (!ok) Log::Error("UiSystem: the Dear ImGui OpenGL back end failed to start; the UI is not drawn");
    return ok;
}

void UiSystem::ShutdownGraphics() {
    // Tests the pointer instead of calling painter(), which would create a painter just to shut it
    // down.
    if (painter_) painter_->ShutdownGraphics();
}

InputField* UiSystem::focusedField() const { return focused_.get(); }

void UiSystem::Refresh() { RefreshTrees(true); }

// Compares each root's state now (before_) with the state recorded after the last refresh
// (records_), and refreshes those that differ or had not settled. With `force` every root is
// refreshed.
void UiSystem::RefreshTrees(bool force) {
    const int w = peer_.Display().width, h = peer_.Display().height;
    const std::vector<Canvas*>& roots = RootCanvases();
    const std::uint32_t registrations = canvasRegistrations_;
    // A root added, removed or reordered changes the draw order even when every tree is settled,
    // so the lists must be collected again.
    bool changed = force || roots != collectedRoots_;
    // Only grows, so the records' buffers are kept for reuse; entries past roots.size() are stale
    // and not read.
    if (before_.size() < roots.size()) before_.resize(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Canvas& c = *roots[i];
        RecordTree(c, w, h, before_[i]);
        const CanvasRecord* last = RecordOf(&c);
        // Skipping needs both an equal state and a settled last refresh. If a refresh moves
        // something, its tree differs from before_ and the next frame refreshes again; once a pass
        // changes nothing, the frame after it can skip.
        if (!force && last && last->settled && last->tree == before_[i]) continue;
        RefreshCanvas(c, w, h);
        changed = true;
    }
    if (!changed) return;
    // From here `roots` may no longer match canvases_. RootCanvases() refills the very vector
    // `roots` refers to, and before_ still follows the old order, so the comparison below would
    // pair the wrong entries; clearing records_ makes the next frame refresh everything.
    if (canvasRegistrations_ != registrations) {
        // A control's refresh added or removed a canvas: the lists take it in now, every tree is refreshed
        // again next frame.
        Collect(RootCanvases());
        collectedRoots_ = rootCanvases_;
        records_.clear();
        return;
    }
    Collect(roots);
    collectedRoots_ = roots;
    // How the trees are now, after every canvas's refresh: one that moved nothing is settled.
    spareRecords_.resize(roots.size(), {nullptr, {}, false});
    // Skipped canvases are recorded again too: if another canvas's refresh altered one of them, it
    // counts as unsettled and is refreshed next frame.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        CanvasRecord& r = spareRecords_[i];
        r.canvas = roots[i];
        RecordTree(*roots[i], w, h, r.tree);
        r.settled = r.tree == before_[i];
    }
    // The swap keeps the old records' storage for the next pass instead of freeing it.
    std::swap(records_, spareRecords_);
}

// Null for a canvas without a record, which makes RefreshTrees refresh it.
const UiSystem::CanvasRecord* UiSystem::RecordOf(const Canvas* canvas) const {
    for (const CanvasRecord& r : records_)
        if (r.canvas == canvas) return &r;
    return nullptr;
}

// Flattens everything a refresh depends on into one comparable record. An input that a refresh
// reads but that is not added here would leave a changed canvas looking settled.
void UiSystem::RecordTree(const Canvas& canvas, int width, int height, RefreshRecord& out) {
    out.Clear();
    out.Add(width);
    out.Add(height);
    // What the refresh walks: the objects it visits, with their components and children in order, and
    // each inactive or dying object it stops at. Poses where the refresh reads them: the canvas's (it
    // fits it), a layout's children's (it places them), and the world poses at and below a mask (it clips
    // by them; poseVersion changes with those).
    using PoseReads = RefreshSource::PoseReads;
    auto record = [&out](auto& self, const SceneObject& o, bool poseRead, bool masked) -> void {
        out.Add(&o);
        const bool visited = o.activeSelf() && !o.destroyPending();
        out.Add(visited);
        if (!visited) return;
        // The walk waits on each component and child in turn (a settled tree is seldom in the caches): all
        // of this object's are asked for at once.
        for (const auto& component : o.components()) component->Prefetch();
        for (const Transform* child : o.transform().children()) {
            __builtin_prefetch(child);
            __builtin_prefetch(&child->sceneObject());
        }
        out.Add(static_cast<std::uint32_t>(o.components().size()));
        PoseReads reads = PoseReads::None;
        for (const auto& component : o.components()) {
            out.Add(component.get());
            // Packs two flags into one value: enabled is bit 0 and dying is bit 1, so an enabled
            // component awaiting destruction gives 3.
            out.Add(static_cast<std::uint32_t>(component->enabled()) | static_cast<std::uint32_t>(component->destroyPending()) << 1);
            if (auto* source = CachedCast<RefreshSource>(component.get())) {
                source->RecordRefreshState(out);
                reads = std::max(reads, source->posesRead());
            }
        }
        // `masked` stays set for the whole subtree, while a layout's pose reads reach its direct
        // children only. A mask on the same object as a layout therefore loses nothing, since the
        // children are covered by `masked`.
        masked = masked || reads == PoseReads::Subtree;
        if (poseRead || masked) out.Add(o.transform().poseVersion());
        out.Add(static_cast<std::uint32_t>(o.transform().children().size()));
        for (const Transform* child : o.transform().children()) self(self, child->sceneObject(), reads == PoseReads::Children, masked);
    };
    record(record, canvas.sceneObject(), true, false);
}

// The order matters: the canvas is fitted first, then rects are synced from parent to child, then
// layouts run from the leaves up, and tints come last.
void UiSystem::RefreshCanvas(Canvas& c, int w, int h) {
    c.FitToScreen(w, h);
    PreOrder(c.sceneObject(), [](SceneObject& o) {
        if (RectTransform* rt = o.GetComponent<RectTransform>()) rt->SyncToParent();
    });
    LayoutPostOrder(c.sceneObject());
    PreOrder(c.sceneObject(), [](SceneObject& o) {
        for (const auto& component : o.components())
            if (auto* s = CachedCast<Selectable>(component.get()); s && s->enabled() && !s->destroyPending())
                s->UpdateVisuals();
    });
}

// Rebuilds the three lists in draw order: roots by sorting order, and within a root parents before
// children, so a later entry lies on top. Clips are stored once and referred to by index, -1
// meaning unclipped.
void UiSystem::Collect(const std::vector<Canvas*>& roots) {
    graphics_.clear();
    clips_.clear();
    navigables_.clear();
    for (Canvas* c : roots) {
        const bool navigation = c->navigation;
        const int order = c->sortingOrder;
        // Walks with the clip of the nearest RectMask above; what lies wholly outside it is skipped.
        auto walk = [&](auto& self, SceneObject& o, int clip) -> void {
            if (!o.activeSelf() || o.destroyPending()) return;
            RectTransform* rt = o.GetComponent<RectTransform>();
            // The mask's clip is set before its own components are collected, so a graphic on the
            // mask object is clipped as well. Each stored box is already intersected with the
            // outer one, so users need only one index.
            if (RectMask* m = o.GetComponent<RectMask>(); m && m->enabled() && rt) {
                Rect box = PixelBounds(*rt);
                clips_.push_back(clip >= 0 ? Intersect(clips_[static_cast<std::size_t>(clip)], box) : box);
                clip = static_cast<int>(clips_.size()) - 1;
            }
            if (clip >= 0 && rt && !Overlaps(PixelBounds(*rt), clips_[static_cast<std::size_t>(clip)])) {
                // Children may stick out of their parent's rect; only a masked-off object with none is skipped.
                if (o.transform().children().empty()) return;
            }
            for (const auto& component : o.components()) {
                if (!component->enabled() || component->destroyPending()) continue;
                if (auto* g = CachedCast<Graphic>(component.get())) graphics_.push_back({g, clip});
                if (navigation)
                    if (auto* s = CachedCast<Selectable>(component.get()); s && s->navigable) navigables_.push_back({s, order});
            }
            for (Transform* child : o.transform().children()) self(self, child->sceneObject(), clip);
        };
        walk(walk, c->sceneObject(), -1);
    }
}

// Testing one box is enough, as nested clips were intersected when collected.
bool UiSystem::InsideClip(const DrawItem& item, Vector2 pixel) const {
    return item.clip < 0 || clips_[static_cast<std::size_t>(item.clip)].Contains(pixel);
}

// Searches from the last drawn to the first, so the topmost hit wins. A graphic that fails a test
// lets the pointer through to what lies below.
Graphic* UiSystem::Raycast(Vector2 pixel) {
    for (auto it = graphics_.rbegin(); it != graphics_.rend(); ++it) {
        Graphic* g = it->graphic;
        if (!g->raycastTarget || !g->isActiveAndEnabled() || g->sceneObject().destroyPending()) continue;
        if (!InsideClip(*it, pixel)) continue;
        if (!GroupStateOf(g->sceneObject()).blocksRaycasts) continue;
        if (g->rectTransform().ContainsScreenPoint(pixel)) return g;
    }
    return nullptr;
}

// Climbs from the hit graphic to the nearest active handler. It may return one that refuses
// pointers; callers ask AcceptsPointer themselves, so a disabled control still covers what is
// behind it.
PointerHandler* UiSystem::HandlerAt(Vector2 pixel) {
    Graphic* g = Raycast(pixel);
    if (!g) return nullptr;
    for (Transform* t = &g->transform(); t; t = t->parent())
        for (PointerHandler* h : t->sceneObject().GetComponents<PointerHandler>())
            if (auto* c = dynamic_cast<Component*>(h); c && c->isActiveAndEnabled()) return h;
    return nullptr;
}

UiSystem::Pointer* UiSystem::FindPointer(int id) {
    for (Pointer& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

// Begins a press and moves selection and text focus to match. `h` may be null when nothing was
// hit, and a focused field is then still deactivated.
void UiSystem::Down(int id, Vector2 pixel) {
    PointerHandler* h = HandlerAt(pixel);
    focusVisible_ = false;
    // Assigned directly rather than through SetSelected, which would scroll the control into view
    // and move the content under the pointer.
    if (auto* s = dynamic_cast<Selectable*>(h); s && s->navigable) selected_ = s;
    if (InputField* f = focused_.get(); f && static_cast<PointerHandler*>(f) != h) {
        // Cleared before the call, so anything the deactivation triggers already sees no focused
        // field.
        focused_ = nullptr;
        f->DeactivateInputField();
    }
    // Keeps one entry per pointer id: a second press without a release first ends the old one,
    // without a click.
    if (Pointer* old = FindPointer(id)) Up(id, old->last, false);
    if (!h || !h->AcceptsPointer()) return;
    pointers_.push_back({id, h, pixel, pixel});
    h->OnPointerDown({id, pixel, pixel, {}});
}

// Passes a drag from a control that does not take drags to the scroll view around it. Returns true
// only when the hand-over happened, in which case this movement has already been delivered.
bool UiSystem::HandOffToScroll(Pointer& p, Vector2 pixel) {
    PointerHandler* h = p.handler.get();
    auto* c = dynamic_cast<Component*>(h);
    if (!h || !c || h->TakesDrags()) return false;
    ScrollRect* scroll = EnclosingScroll(*c);
    if (!scroll) return false;
    // Past a small slop the press becomes a scroll: the control is released without a click.
    float slop = std::max(12.f, static_cast<float>(peer_.Display().height) * 0.012f);
    // The slop grows with the window but is at least 12 pixels: a height of 1080 gives 12.96,
    // while 720 would give 8.64 and so uses 12.
    if (Vector2::Distance(pixel, p.press) < slop) return false;
    h->OnPointerUp({p.id, pixel, p.press, {}});
    p.handler = static_cast<PointerHandler*>(scroll);
    p.handedToScroll = true;
    p.last = pixel;
    // The scroll view is told of a press at the original point and then of the whole way since, so
    // the content catches up with the finger rather than lagging by the slop.
    scroll->OnPointerDown({p.id, p.press, p.press, {}});
    scroll->OnDrag({p.id, pixel, p.press, pixel - p.press});
    return true;
}

void UiSystem::Drag(int id, Vector2 pixel) {
    Pointer* p = FindPointer(id);
    if (!p || pixel == p->last) return;
    if (!p->handedToScroll && HandOffToScroll(*p, pixel)) return;
    PointerEvent e{id, pixel, p->press, pixel - p->last};
    // Updated even when the handler refuses the drag, so the delta does not jump once it accepts
    // again.
    p->last = pixel;
    if (PointerHandler* h = p->handler.get(); h && h->AcceptsPointer()) h->OnDrag(e);
}

void UiSystem::Up(int id, Vector2 pixel, bool click) {
    Pointer* p = FindPointer(id);
    if (!p) return;
    // The handler and event are copied out first because the erase below invalidates `p`. Removing
    // the entry before the callbacks means that they find this pointer already released.
    Ref<PointerHandler> handler = p->handler;
    PointerEvent e{id, pixel, p->press, pixel - p->last};
    std::erase_if(pointers_, [id](const Pointer& q) { return q.id == id; });
    PointerHandler* h = handler.get();
    if (!h) return;
    h->OnPointerUp(e);
    // A click needs the release to land on the handler that was pressed. HandlerAt runs after
    // OnPointerUp, so it respects anything that call hid or disabled.
    if (click && HandlerAt(pixel) == h && h->AcceptsPointer()) {
        h->OnPointerClick(e);
        if (auto* f = dynamic_cast<InputField*>(h); f && f->isFocused()) focused_ = f;
    }
}

void UiSystem::PreUpdate() {
    RefreshTrees(false);
    InputState& in = Input::state();
    // Remembered before any input is handled: if Enter or Escape ends the editing below, the same
    // key must not also submit or go back in RouteNavigation.
    const bool fieldWasFocused = focused_.get() != nullptr;
    if (in.GetMouseButtonDown(0)) Down(-1, in.mousePosition());
    // Also runs on the release frame, so the last movement reaches the handler before Up; the
    // touch Ended case does the same.
    if (in.GetMouseButton(0) || in.GetMouseButtonUp(0)) Drag(-1, in.mousePosition());
    if (in.GetMouseButtonUp(0)) Up(-1, in.mousePosition(), true);
    for (const Touch& t : in.touches()) {
        switch (t.phase) {
        case TouchPhase::Began: Down(t.fingerId, t.position); break;
        case TouchPhase::Moved: Drag(t.fingerId, t.position); break;
        case TouchPhase::Stationary: break;
        case TouchPhase::Ended:
            Drag(t.fingerId, t.position);
            Up(t.fingerId, t.position, true);
            break;
        case TouchPhase::Canceled: Up(t.fingerId, t.position, false); break;
        }
    }
    // A field focused by code (ActivateInputField) takes the keyboard too.
    if (!focused_ && InputField::anyFocused()) {
        for (const DrawItem& item : graphics_) {
            Graphic* g = item.graphic;
            for (Transform* t = &g->transform(); t && !focused_; t = t->parent())
                if (auto* f = t->sceneObject().GetComponent<InputField>(); f && f->isFocused()) focused_ = f;
            if (focused_) break;
        }
    }
    if (InputField* f = focused_.get()) {
        // An inactive field gets no keys but stays focused here until it reports otherwise.
        if (f->isFocused() && f->isActiveAndEnabled()) f->ProcessKeyboard(in);
        if (!f->isFocused()) focused_ = nullptr;
    }
    RouteWheel(in);
    RouteNavigation(in, fieldWasFocused || focused_.get() != nullptr);
    in.textInputWanted = focused_.get() != nullptr;
}

// Only the nearest active scroll view gets the wheel, even when it is already at its end. There
// must be a raycast target under the mouse for it to be found.
void UiSystem::RouteWheel(const InputState& in) {
    float notches = in.mouseScrollDelta();
    if (notches == 0) return;
    if (Graphic* g = Raycast(in.mousePosition())) {
        for (Transform* t = &g->transform(); t; t = t->parent())
            if (ScrollRect* s = t->sceneObject().GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) {
                s->OnScroll(notches);
                return;
            }
    }
}

// An inactive control is reported as none but stays stored, so the selection returns if it becomes
// active again.
Selectable* UiSystem::selected() const {
    Selectable* s = selected_.get();
    return s && s->isActiveAndEnabled() ? s : nullptr;
}

void UiSystem::SetSelected(Selectable* control) {
    selected_ = control;
    if (!control) return;
    // Brings a control hidden by scrolling into the viewport, so moving the focus also scrolls the
    // list.
    if (ScrollRect* scroll = EnclosingScroll(*control))
        if (RectTransform* rt = control->sceneObject().GetComponent<RectTransform>()) scroll->ScrollIntoView(*rt);
}

// Returns shared scratch that the next call overwrites. With usable controls on canvases of order
// 0, 0 and 5, only those of order 5 remain; canvases sharing the top order all contribute.
const std::vector<Selectable*>& UiSystem::NavigationCandidates() {
    // Only the topmost canvas that has any: a pop-up keeps the focus to itself.
    std::vector<Selectable*>& out = candidates_;
    out.clear();
    int top = std::numeric_limits<int>::min();
    for (const NavItem& n : navigables_) {
        if (!n.control->isActiveAndEnabled() || !n.control->IsInteractable()) continue;
        if (n.canvasOrder > top) {
            top = n.canvasOrder;
            out.clear();
        }
        if (n.canvasOrder == top) out.push_back(n.control);
    }
    return out;
}

bool UiSystem::Navigate(MoveDirection direction) {
    focusVisible_ = true;
    const std::vector<Selectable*>& candidates = NavigationCandidates();
    if (candidates.empty()) return false;
    Selectable* from = selected();
    // With no usable selection, the first move only selects the first candidate, whatever the
    // direction.
    if (!from || std::ranges::find(candidates, from) == candidates.end()) {
        SetSelected(candidates.front());
        return true;
    }
    // The control gets the move first, so a slider can change its value instead of losing the
    // focus.
    if (from->OnMove(direction)) return true;
    Vector2 origin = CenterOfControl(*from), dir = DirectionVector(direction);
    Selectable* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Selectable* c : candidates) {
        if (c == from) continue;
        Vector2 d = CenterOfControl(*c) - origin;
        float along = Vector2::Dot(d, dir);
        // Leaves out controls behind or level with the current one; the one-pixel margin absorbs
        // rounding in aligned rows.
        if (along <= 1) continue;
        float across = std::abs(d.x * dir.y - d.y * dir.x);
        // A control 100 ahead and 60 to the side scores 220 and loses to one 150 straight ahead.
        // Equal scores keep the earlier candidate.
        float score = along + 2 * across;  // the nearest in line beats a nearer one off to the side
        if (score < bestScore) bestScore = score, best = c;
    }
    if (!best) return false;
    SetSelected(best);
    return true;
}

// Without a selection, submitting only brings up the focus; it takes a second submit to activate
// the control.
void UiSystem::Submit() {
    focusVisible_ = true;
    Selectable* s = selected();
    if (!s) {
        Navigate(MoveDirection::Down);
        return;
    }
    s->OnSubmit();
    if (auto* f = dynamic_cast<InputField*>(s); f && f->isFocused()) focused_ = f;
}

// Closes one thing at a time: an open dropdown, then the page group navigated last, then the
// unhandled listeners. Returns false when those listeners were the answer.
bool UiSystem::Back() {
    if (auto* d = dynamic_cast<Dropdown*>(selected()); d && d->expanded()) {
        d->Hide();
        return true;
    }
    PageGroup* latest = nullptr;
    for (PageGroup* g : ActivePageGroups())
        if (g->isActiveAndEnabled() && g->CanGoBack() && (!latest || g->lastNavigationFrame() >= latest->lastNavigationFrame()))
            latest = g;
    if (latest) return latest->Back();
    InvokeListeners(onUnhandledBack, "UiSystem.onUnhandledBack");
    return false;
}

void UiSystem::RouteNavigation(InputState& in, bool fieldFocused) {
    // A text field being edited keeps the keys (Escape and Enter end its editing).
    if (fieldFocused) return;
    const bool navigable = !NavigationCandidates().empty();
    // Escape works even with nothing to navigate, but the gamepad button only while there are
    // candidates. Either one ends this frame's navigation.
    if (in.GetKeyDown(KeyCode::Escape) || (navigable && in.GetGamepadButtonDown(GamepadButton::East))) {
        Back();
        return;
    }
    if (!navigable) return;
    for (KeyCode k : in.keyPresses()) {
        switch (k) {
        case KeyCode::UpArrow: Navigate(MoveDirection::Up); break;
        case KeyCode::DownArrow: Navigate(MoveDirection::Down); break;
        case KeyCode::LeftArrow: Navigate(MoveDirection::Left); break;
        case KeyCode::RightArrow: Navigate(MoveDirection::Right); break;
        case KeyCode::Tab: {
            const auto& candidates = NavigationCandidates();
            auto it = std::ranges::find(candidates, selected());
            bool back = in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
            std::ptrdiff_t n = static_cast<std::ptrdiff_t>(candidates.size());
            // Adding n - 1 steps back without a negative remainder: with 4 candidates, going back
            // from index 0 gives (0 + 3) % 4 = 3. An unknown selection starts at 0.
            std::ptrdiff_t i = it == candidates.end() ? 0 : ((it - candidates.begin()) + (back ? n - 1 : 1)) % n;
            focusVisible_ = true;
            SetSelected(candidates[static_cast<std::size_t>(i)]);
            break;
        }
        case KeyCode::Return:
        case KeyCode::KeypadEnter: Submit(); break;
        default: break;
        }
    }
    const std::pair<GamepadButton, MoveDirection> pad[] = {{GamepadButton::DpadUp, MoveDirection::Up},
                                                           {GamepadButton::DpadDown, MoveDirection::Down},
                                                           {GamepadButton::DpadLeft, MoveDirection::Left},
                                                           {GamepadButton::DpadRight, MoveDirection::Right}};
    for (auto [button, direction] : pad)
        if (in.GetGamepadButtonDown(button)) Navigate(direction);
    if (in.GetGamepadButtonDown(GamepadButton::South)) Submit();

    // The left stick moves the focus like the d-pad, repeating while held.
    float sx = in.GetGamepadAxis(GamepadAxis::LeftX), sy = -in.GetGamepadAxis(GamepadAxis::LeftY);
    // Holds a MoveDirection value, cast below, so 0 to 3 must match the enum's order. For example
    // sx = 0.7 and sy = 0.2 give 1, Right; an exact diagonal counts as vertical.
    int held = -1;
    if (std::max(std::abs(sx), std::abs(sy)) > 0.6f)
        held = std::abs(sx) > std::abs(sy) ? (sx > 0 ? 1 : 0) : (sy > 0 ? 2 : 3);
    // Unscaled time keeps the repeat running while game time is slowed or stopped.
    float now = peer_.time().unscaledTime;
    if (held < 0) {
        stickDirection_ = -1;
    } else if (held != stickDirection_ || now >= stickRepeatAt_) {
        // The first repeat waits longer than the later ones: a stick held from time 10 moves at
        // about 10, 10.4 and 10.52. Changing direction moves at once and restarts the long wait.
        stickRepeatAt_ = now + (held != stickDirection_ ? 0.4f : 0.12f);
        stickDirection_ = held;
        Navigate(static_cast<MoveDirection>(held));
    }
    // The right stick scrolls the scroll view around the focus.
    Vector2 right{in.GetGamepadAxis(GamepadAxis::RightX), -in.GetGamepadAxis(GamepadAxis::RightY)};
    // Ignores small deflections, so a resting stick does not creep the content.
    if (right.magnitude() > 0.2f)
        if (Selectable* s = selected())
            if (ScrollRect* scroll = EnclosingScroll(*s)) scroll->ScrollBy(right, peer_.time().unscaledDeltaTime);
}

void UiSystem::Render() {
    // Reads painter_ directly, so rendering does not create a painter where graphics were never
    // set up.
    if (drawInRender && painter_ && painter_->graphicsReady()) DrawOverlay(peer_.Display().width, peer_.Display().height);
}

void UiSystem::DrawOverlay(int width, int height) { DrawOverlay(width, height, width, height); }

// Width and height are in the units that layout and input use; the framebuffer size only sets the
// scale. A 1280-wide window with a 2560-wide framebuffer gives 2.
void UiSystem::DrawOverlay(int width, int height, int framebufferWidth, int framebufferHeight) {
    UiPainter& p = painter();
    if (!p.graphicsReady() || width <= 0 || height <= 0) return;
    RefreshTrees(false);
    p.BeginFrame(width, height, peer_.time().unscaledDeltaTime,
                 {static_cast<float>(framebufferWidth) / static_cast<float>(width),
                  static_cast<float>(framebufferHeight) / static_cast<float>(height)});
    PainterContext context(p, textureHandle);
    // Tracks the clip now pushed, so neighbouring items that share one cause no extra push or pop.
    // At most one is pushed at a time because stored boxes already include the outer clips.
    int clip = -1;
    for (const DrawItem& item : graphics_) {
        Graphic* g = item.graphic;
        if (!g->isActiveAndEnabled()) continue;
        // Collect keeps objects outside their clip when they have children, so their own graphics
        // are dropped here.
        if (item.clip >= 0 && !Overlaps(PixelBounds(g->rectTransform()), clips_[static_cast<std::size_t>(item.clip)]))
            continue;
        float alpha = GroupStateOf(g->sceneObject()).alpha;
        if (alpha <= 0) continue;
        if (item.clip != clip) {
            if (clip >= 0) p.PopClip();
            clip = item.clip;
            if (clip >= 0) {
                const Rect& r = clips_[static_cast<std::size_t>(clip)];
                p.PushClip(r.min(), r.max());
            }
        }
        g->Draw(context, alpha);
    }
    if (clip >= 0) p.PopClip();
    // Drawn after the last clip is popped, so the ring lies on top and is not cut off at a scroll
    // view's edge.
    DrawFocusRing();
    p.EndFrame();
}

void UiSystem::DrawFocusRing() {
    Selectable* s = selected();
    if (!focusVisible_ || !s) return;
    const RectTransform* rt = s->sceneObject().GetComponent<RectTransform>();
    if (!rt) return;
    Rect b = PixelBounds(*rt);
    // Thickness follows the window height, with a minimum of 3 pixels: 1080 gives 4, while 720
    // gives 2.67 and so uses 3.
    float t = std::max(3.f, static_cast<float>(peer_.Display().height) / 270.f);
    std::vector<ScreenVertex>& v = ringScratch_;
    v.clear();
    auto bar = [&v](float x0, float y0, float x1, float y1) {
        ScreenVertex a{{x0, y0}, {}}, b2{{x1, y0}, {}}, c{{x1, y1}, {}}, d{{x0, y1}, {}};
        v.insert(v.end(), {a, b2, c, a, c, d});
    };
    // Grown outward by the thickness, so the bars surround the control instead of covering its
    // edge.
    float x0 = b.x - t, y0 = b.y - t, x1 = b.x + b.width + t, y1 = b.y + b.height + t;
    bar(x0, y0, x1, y0 + t);
    bar(x0, y1 - t, x1, y1);
    bar(x0, y0, x0 + t, y1);
    bar(x1 - t, y0, x1, y1);
    painter().Triangles(v, focusColor);
}

// The fallback counts bytes and ignores wrapWidth: five ASCII letters at size 20 give 55 by 20.
Vector2 MeasureUiText(std::string_view text, float fontSize, float wrapWidth) {
    if (UiSystem* ui = UiSystem::Current()) return ui->painter().MeasureText(text, fontSize, wrapWidth);
    // No UI system: a rough estimate keeps layouts usable.
    return {0.55f * fontSize * static_cast<float>(text.size()), fontSize};
}

}  // namespace Korvane::Engine::Ui
