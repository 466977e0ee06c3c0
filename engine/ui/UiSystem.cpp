#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRenderContext.h"

namespace Korvane::Engine::Ui {

namespace {

std::vector<Canvas*> RootCanvases(Peer& peer) {
    std::vector<Canvas*> out;
    for (SceneObject* o : peer.scene().RootObjects()) {
        if (o->destroyPending() || !o->activeSelf()) continue;
        if (Canvas* c = o->GetComponent<Canvas>(); c && c->enabled()) out.push_back(c);
    }
    std::ranges::stable_sort(out, {}, [](Canvas* c) { return c->sortingOrder; });
    return out;
}

template <class F>
void PreOrder(SceneObject& o, F&& f) {
    if (!o.activeSelf() || o.destroyPending()) return;
    f(o);
    for (Transform* c : o.transform().children()) PreOrder(c->sceneObject(), f);
}

void LayoutPostOrder(SceneObject& o) {
    if (!o.activeSelf() || o.destroyPending()) return;
    for (Transform* c : o.transform().children()) LayoutPostOrder(c->sceneObject());
    if (HorizontalLayoutGroup* g = o.GetComponent<HorizontalLayoutGroup>(); g && g->enabled()) g->SetLayoutHorizontal();
}

class PainterContext final : public UiRenderContext {
public:
    explicit PainterContext(UiPainter& p) : painter_(p) {}

    void Triangles(const Transform& t, const std::vector<UiVertex>& local, Color color, const Sprite& sprite) override {
        screen_.clear();
        for (const UiVertex& v : local) {
            Vector3 p = t.TransformPoint({v.pos.x, v.pos.y, 0});
            // Sprites are uploaded top row first: v grows downward in the texture.
            Vector2 uv{sprite.uv.x + v.uv.x * sprite.uv.width, sprite.uv.y + (1 - v.uv.y) * sprite.uv.height};
            screen_.push_back({{p.x, p.y}, uv});
        }
        painter_.Triangles(screen_, color, sprite.texture);
    }

    void DrawText(const Transform& t, const Rect& r, std::string_view text, float fontSize, Color color,
                  TextAnchor anchor, bool wrap) override {
        Vector3 a = t.TransformPoint({r.x, r.y, 0}), b = t.TransformPoint({r.x + r.width, r.y + r.height, 0});
        Vector3 up = t.TransformPoint({r.x, r.y + 1, 0});
        float scale = Vector3::Distance(a, up);
        painter_.Text(text, {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)},
                      fontSize * scale, color, anchor, wrap);
    }

private:
    UiPainter& painter_;
    std::vector<ScreenVertex> screen_;
};

}  // namespace

UiSystem::UiSystem(Peer& peer) : peer_(peer) {}
UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Of(Peer& peer) { return peer.RequireSystem<UiSystem>(); }

UiSystem* UiSystem::Current() {
    Peer* p = Peer::CurrentOrNull();
    return p ? p->GetSystem<UiSystem>() : nullptr;
}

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
    if (painter_) painter_->ShutdownGraphics();
}

InputField* UiSystem::focusedField() const { return focused_.get(); }

void UiSystem::Refresh() {
    int w = peer_.Display().width, h = peer_.Display().height;
    for (Canvas* c : RootCanvases(peer_)) {
        c->FitToScreen(w, h);
        PreOrder(c->sceneObject(), [](SceneObject& o) {
            if (RectTransform* rt = o.GetComponent<RectTransform>()) rt->SyncToParent();
        });
        LayoutPostOrder(c->sceneObject());
        PreOrder(c->sceneObject(), [](SceneObject& o) {
            for (const auto& component : o.components())
                if (auto* s = dynamic_cast<Selectable*>(component.get()); s && s->enabled() && !s->destroyPending())
                    s->UpdateVisuals();
        });
    }
    Collect();
}

void UiSystem::Collect() {
    graphics_.clear();
    for (Canvas* c : RootCanvases(peer_)) {
        PreOrder(c->sceneObject(), [this](SceneObject& o) {
            for (const auto& component : o.components())
                if (auto* g = dynamic_cast<Graphic*>(component.get()); g && g->enabled() && !g->destroyPending())
                    graphics_.push_back(g);
        });
    }
}

Graphic* UiSystem::Raycast(Vector2 pixel) {
    for (auto it = graphics_.rbegin(); it != graphics_.rend(); ++it) {
        Graphic* g = *it;
        if (!g->raycastTarget || !g->isActiveAndEnabled() || g->sceneObject().destroyPending()) continue;
        if (!GroupStateOf(g->sceneObject()).blocksRaycasts) continue;
        if (g->rectTransform().ContainsScreenPoint(pixel)) return g;
    }
    return nullptr;
}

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

void UiSystem::Down(int id, Vector2 pixel) {
    PointerHandler* h = HandlerAt(pixel);
    if (InputField* f = focused_.get(); f && static_cast<PointerHandler*>(f) != h) {
        focused_ = nullptr;
        f->DeactivateInputField();
    }
    if (Pointer* old = FindPointer(id)) Up(id, old->last, false);
    if (!h || !h->AcceptsPointer()) return;
    pointers_.push_back({id, h, pixel, pixel});
    h->OnPointerDown({id, pixel, pixel, {}});
}

void UiSystem::Drag(int id, Vector2 pixel) {
    Pointer* p = FindPointer(id);
    if (!p || pixel == p->last) return;
    PointerEvent e{id, pixel, p->press, pixel - p->last};
    p->last = pixel;
    if (PointerHandler* h = p->handler.get(); h && h->AcceptsPointer()) h->OnDrag(e);
}

void UiSystem::Up(int id, Vector2 pixel, bool click) {
    Pointer* p = FindPointer(id);
    if (!p) return;
    Ref<PointerHandler> handler = p->handler;
    PointerEvent e{id, pixel, p->press, pixel - p->last};
    std::erase_if(pointers_, [id](const Pointer& q) { return q.id == id; });
    PointerHandler* h = handler.get();
    if (!h) return;
    h->OnPointerUp(e);
    if (click && HandlerAt(pixel) == h && h->AcceptsPointer()) {
        h->OnPointerClick(e);
        if (auto* f = dynamic_cast<InputField*>(h); f && f->isFocused()) focused_ = f;
    }
}

void UiSystem::PreUpdate() {
    Refresh();
    InputState& in = Input::state();
    if (in.GetMouseButtonDown(0)) Down(-1, in.mousePosition());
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
    if (!focused_) {
        for (Graphic* g : graphics_) {
            for (Transform* t = &g->transform(); t && !focused_; t = t->parent())
                if (auto* f = t->sceneObject().GetComponent<InputField>(); f && f->isFocused()) focused_ = f;
            if (focused_) break;
        }
    }
    if (InputField* f = focused_.get()) {
        if (f->isFocused() && f->isActiveAndEnabled()) f->ProcessKeyboard(in);
        if (!f->isFocused()) focused_ = nullptr;
    }
    in.textInputWanted = focused_.get() != nullptr;
}

void UiSystem::Render() {
    if (drawInRender && painter_ && painter_->graphicsReady()) DrawOverlay(peer_.Display().width, peer_.Display().height);
}

void UiSystem::DrawOverlay(int width, int height) { DrawOverlay(width, height, width, height); }

void UiSystem::DrawOverlay(int width, int height, int framebufferWidth, int framebufferHeight) {
    UiPainter& p = painter();
    if (!p.graphicsReady() || width <= 0 || height <= 0) return;
    Refresh();
    p.BeginFrame(width, height, peer_.time().unscaledDeltaTime,
                 {static_cast<float>(framebufferWidth) / static_cast<float>(width),
                  static_cast<float>(framebufferHeight) / static_cast<float>(height)});
    PainterContext context(p);
    for (Graphic* g : graphics_) {
        if (!g->isActiveAndEnabled()) continue;
        float alpha = GroupStateOf(g->sceneObject()).alpha;
        if (alpha <= 0) continue;
        g->Draw(context, alpha);
    }
    p.EndFrame();
}

Vector2 MeasureUiText(std::string_view text, float fontSize, float wrapWidth) {
    if (UiSystem* ui = UiSystem::Current()) return ui->painter().MeasureText(text, fontSize, wrapWidth);
    // No UI system: a rough estimate keeps layouts usable.
    return {0.55f * fontSize * static_cast<float>(text.size()), fontSize};
}

}  // namespace Korvane::Engine::Ui
