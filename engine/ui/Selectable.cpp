/*
 * Gives controls their state tints and runs button clicks. Both ask IsInteractable, which combines
 * the control's own flag with the state of its groups, so a disabled group dims a button and stops
 * its clicks alike.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace Korvane::Engine::Ui {

bool Selectable::IsInteractable() const { return interactable && GroupStateOf(sceneObject()).interactable; }

void Selectable::UpdateVisuals() {
    const bool usable = IsInteractable();
    // Unusable outranks pressed: a held control that becomes disabled shows disabledColor.
    if (Graphic* g = targetGraphic.get()) g->stateTint = !usable ? disabledColor : pressed_ ? pressedColor : normalColor;
    if (Graphic* l = label.get()) l->stateTint = usable ? Color::white() : disabledColor;
}

void Selectable::RecordRefreshState(RefreshRecord& out) const {
    const Graphic* g = targetGraphic.get();
    out.Add(g);
    // The tint UpdateVisuals writes is recorded too, so a tint changed elsewhere triggers a
    // refresh.
    if (g) out.Add(g->stateTint);
    const Graphic* l = label.get();
    out.Add(l);
    if (l) out.Add(l->stateTint);
    out.Add(interactable);
    out.Add(pressed_);
    out.Add(navigable);
    out.Add(normalColor);
    out.Add(pressedColor);
    out.Add(disabledColor);
}

bool Button::Click() {
    if (!IsInteractable() || !isActiveAndEnabled()) return false;
    InvokeListeners(onClick, "Button.onClick");
    return true;
}

void LogListenerFailure(const char* what, const std::exception& e) {
    Log::Error(std::string(what) + " listener failed: " + e.what());
}

}  // namespace Korvane::Engine::Ui
