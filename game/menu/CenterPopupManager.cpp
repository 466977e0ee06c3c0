/*
 * Drives one shared window whose texts, buttons and busy indicator are rearranged for each
 * request. The window that registers in the current peer's statics at Start is the one Singleton()
 * hands out. Each Popup call sets the texts, chooses the visible parts and opens the window; the
 * two with buttons also replace the button handlers. A press then clears its handler, closes the
 * window and runs the caller's action, with exceptions logged instead of passed on to the button's
 * event.
 */
#include "game/menu/CenterPopupManager.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/ui/Canvas.h"

namespace Korvane::UI::Popup {

using namespace Engine;

namespace {
struct CenterPopupStatics {
    Ref<CenterPopupManager> singleton;
};
CenterPopupStatics& Statics() { return Peer::Current().Statics<CenterPopupStatics>(); }

// Runs a caller's action, logging what it throws under `prefix`.
void RunGuarded(const CenterPopupManager::Action& action, const char* prefix) {
    // Invoking an empty std::function throws bad_function_call, so an omitted action leaves here
    // instead of being logged as an error.
    if (!action) return;
    try {
        action();
    } catch (const std::exception& e) {
        Log::Error(std::string(prefix) + e.what());
    } catch (...) {
        Log::Error(std::string(prefix) + "unknown error");
    }
}

// The window only takes pointers while it is shown.
void SetInteractive(CenterPopupManager& m, bool on) {
    // Closing does not deactivate the window's object, so these two flags must follow isOn; an
    // invisible window would otherwise go on catching clicks meant for the page behind it.
    if (auto* group = m.sceneObject().GetComponent<Ui::CanvasGroup>()) {
        group->interactable = on;
        group->blocksRaycasts = on;
    }
}
// Without its clips the window still has to appear and disappear: the group's alpha is set outright.
void PlayFade(Component& window, Animation* animation, const char* clip, float alpha) {
    // All three conditions must hold for the clip to take over. If the animation or the clip is
    // missing, or Play refuses, opening sets alpha to 1 and closing sets it to 0 at once.
    if (animation && animation->GetClip(clip) && animation->Play(clip)) return;
    if (auto* group = window.sceneObject().GetComponent<Ui::CanvasGroup>()) group->alpha = alpha;
}
}  // namespace

CenterPopupManager* CenterPopupManager::Singleton() { return Statics().singleton.get(); }

void CenterPopupManager::Start() {
    CenterPopupStatics& s = Statics();
    if (s.singleton) return;  // another window already serves the process: stay inert
    s.singleton = this;
    manimation = sceneObject().GetComponent<Animation>();
}

void CenterPopupManager::OnDestroy() {
    CenterPopupStatics& s = Statics();
    // An inert window is destroyed like any other and must not take the registration from the one
    // that serves.
    if (s.singleton.get() == this) s.singleton = nullptr;
}

void CenterPopupManager::SetTexts(std::string title, std::string description) {
    if (Ui::Text* t = windowTitle.get()) t->SetText(std::move(title));
    if (Ui::Text* d = windowDescription.get()) d->SetText(std::move(description));
}

void CenterPopupManager::SetShown(Component* part, bool shown) {
    if (part) part->sceneObject().SetActive(shown);
}

void CenterPopupManager::OpenWindow() {
    // A request made while the window is shown changes its contents in place; the fade is not
    // played again.
    if (isOn) return;
    PlayFade(*this, manimation.get(), "Fade-in", 1);
    isOn = true;
    SetInteractive(*this, true);
}

void CenterPopupManager::CloseWindow() {
    if (!isOn) return;
    PlayFade(*this, manimation.get(), "Fade-out", 0);
    isOn = false;
    SetInteractive(*this, false);
}

void CenterPopupManager::PopupInfo(std::string title, std::string description, Action onClickEvent) {
    SetTexts(std::move(title), std::move(description));
    if (Ui::Button* confirm = confirmButton.get()) {
        // Without this, handlers would pile up, and one press would also run the action of an
        // earlier popup that was never confirmed.
        confirm->onClick.Clear();
        confirm->onClick.Add([this, onClickEvent = std::move(onClickEvent)] {
            if (Ui::Button* b = confirmButton.get()) b->onClick.Clear();
            CloseWindow();
            RunGuarded(onClickEvent, "CenterPopupManager.PopupInfo(), Error with custon onClickEvent: ");
        });
    }
    SetShown(confirmButton.get(), true);
    // Parts are set on every call because the window keeps the layout of its last use, such as a
    // question's second button or the loading indicator.
    SetShown(cancelButton.get(), false);
    if (SceneObject* l = LoadingEffect.get()) l->SetActive(false);
    OpenWindow();
}

void CenterPopupManager::PopupInfoWithTwoButtom(std::string title, std::string description, Action onConfirmEvent,
                                                Action onCancelEvent) {
    SetTexts(std::move(title), std::move(description));
    if (Ui::Button* confirm = confirmButton.get()) {
        confirm->onClick.Clear();
        confirm->onClick.Add([this, onConfirmEvent = std::move(onConfirmEvent)] {
            if (Ui::Button* b = confirmButton.get()) b->onClick.Clear();
            CloseWindow();
            RunGuarded(onConfirmEvent, "CenterPopupManager.PopupInfoWithTwoButtom(), Error with custon onConfirmEvent: ");
        });
    }
    // Both buttons get a handler even when their action is empty, because the handler is also what
    // closes the window.
    if (Ui::Button* cancel = cancelButton.get()) {
        cancel->onClick.Clear();
        cancel->onClick.Add([this, onCancelEvent = std::move(onCancelEvent)] {
            if (Ui::Button* b = cancelButton.get()) b->onClick.Clear();
            CloseWindow();
            RunGuarded(onCancelEvent, "CenterPopupManager.PopupInfoWithTwoButtom(), Error with custon onCancelEvent: ");
        });
    }
    SetShown(confirmButton.get(), true);
    SetShown(cancelButton.get(), true);
    if (SceneObject* l = LoadingEffect.get()) l->SetActive(false);
    OpenWindow();
}

void CenterPopupManager::PopupLoading(std::string title, std::string description) {
    SetTexts(std::move(title), std::move(description));
    OpenWindow();
    // Hidden buttons may keep handlers from an earlier popup; the next popup that shows a button
    // clears its handlers first.
    SetShown(confirmButton.get(), false);
    SetShown(cancelButton.get(), false);
    if (SceneObject* l = LoadingEffect.get()) l->SetActive(true);
}

}  // namespace Korvane::UI::Popup
