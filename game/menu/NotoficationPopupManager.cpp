/*
 * Shows one notification at a time and lets a timer routine close it. PopupButtonSmallNotification
 * sets the texts, opens the window and replaces the timer; when the wait ends, CloseAfter calls
 * Close. isOn keeps a fade from being played twice in a row, and pendingClose_ holds the timer
 * that a newer text or an early Close must stop. Singleton() gives null until a Start has run.
 */
#include "game/menu/NotoficationPopupManager.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/ui/Canvas.h"

namespace Korvane::UI::Popup {

using namespace Engine;

namespace {
struct NotificationStatics {
    Ref<NotoficationPopupManager> singleton;
};
NotificationStatics& Statics() { return Peer::Current().Statics<NotificationStatics>(); }
// Without its clips the window still has to appear and disappear: the group's alpha is set outright.
void PlayFade(Component& window, Animation* animation, const char* clip, float alpha) {
    if (animation && animation->GetClip(clip) && animation->Play(clip)) return;
    if (auto* group = window.sceneObject().GetComponent<Ui::CanvasGroup>()) group->alpha = alpha;
}
}  // namespace

NotoficationPopupManager* NotoficationPopupManager::Singleton() { return Statics().singleton.get(); }

void NotoficationPopupManager::Start() {
    NotificationStatics& s = Statics();
    if (s.singleton) return;
    s.singleton = this;
    manimation = sceneObject().GetComponent<Animation>();
}

void NotoficationPopupManager::OnDestroy() {
    NotificationStatics& s = Statics();
    // A second instance that Start turned away must not clear the slot of the registered one.
    if (s.singleton.get() == this) s.singleton = nullptr;
}

void NotoficationPopupManager::Open() {
    if (isOn) return;
    PlayFade(*this, manimation.get(), "Fade-in", 1);
    isOn = true;
}

void NotoficationPopupManager::Close() {
    if (pendingClose_.valid()) {
        StopRoutine(pendingClose_);
        pendingClose_ = {};
    }
    if (!isOn) return;
    PlayFade(*this, manimation.get(), "Fade-out", 0);
    isOn = false;
}

Routine NotoficationPopupManager::CloseAfter(float waitTime) {
    co_await Wait::Seconds(waitTime);
    pendingClose_ = {};  // this routine is ending: nothing left to stop
    Close();
}

void NotoficationPopupManager::PopupButtonSmallNotification(std::string title, std::string description, float duration) {
    if (Ui::Text* t = windowTitle.get()) t->SetText(std::move(title));
    if (Ui::Text* d = windowDescription.get()) d->SetText(std::move(description));
    Open();
    // The old timer would close the newer text early: with 5 s shown first and a 4 s text arriving
    // at second 3, the window must close at second 7, not 5.
    if (pendingClose_.valid()) StopRoutine(pendingClose_);
    pendingClose_ = {};
    // A NaN, infinite or negative duration becomes a wait of 0 seconds.
    pendingClose_ = StartRoutine(CloseAfter(std::isfinite(duration) && duration > 0 ? duration : 0.f));
}

}  // namespace Korvane::UI::Popup
