/*
 * Shows a downloaded picture in an Image and tracks the state of the request. Setting an address
 * puts the placeholder up at once and hands the address to the peer's downloader, whose later
 * answer sets the sprite or the error and then notifies listeners.
 */
#include "engine/ui/RemoteImage.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/PictureDownloader.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Engine::Ui {

void RemoteImage::Awake() {
    // An Image assigned beforehand is kept.
    if (!image) image = sceneObject().GetComponent<Image>();
}

void RemoteImage::ShowPlaceholder() {
    if (Image* i = image.get()) i->sprite = placeholder;
}

void RemoteImage::SetAddress(const std::string& address) {
    address_ = address;
    error_.clear();
    // Raised for an empty address too, so an answer still under way for the earlier address is
    // ignored.
    const unsigned request = ++request_;
    ShowPlaceholder();
    if (address.empty()) {
        state_ = State::Empty;
        return;
    }
    PictureDownloader* downloader = PictureDownloader::Of(sceneObject().peer());
    if (!downloader) {
        state_ = State::Failed;
        error_ = "this peer downloads no pictures";
        Log::Warning("RemoteImage: " + error_, this);
        InvokeListeners(onFailed, "RemoteImage.onFailed", error_);
        return;
    }
    state_ = State::Loading;
    // The callback holds a Ref instead of a plain pointer, because the component may be destroyed
    // before the answer comes.
    downloader->Request(address, [self = Ref<RemoteImage>(this), request](std::shared_ptr<Texture> picture,
                                                                       const std::string& error) {
        RemoteImage* me = self.get();
        if (!me || me->request_ != request) return;  // gone, or showing another address now
        if (!picture) {
            me->state_ = State::Failed;
            me->error_ = error;
            Log::Warning("RemoteImage: cannot show " + me->address_ + ": " + error, me);
            InvokeListeners(me->onFailed, "RemoteImage.onFailed", me->error_);
            return;
        }
        // State and sprite are set before the listeners run, so they see the finished result.
        me->state_ = State::Shown;
        if (Image* i = me->image.get()) i->sprite = Sprite::FromTexture(std::move(picture), me->address_);
        InvokeListeners(me->onLoaded, "RemoteImage.onLoaded");
    });
}

}  // namespace Korvane::Engine::Ui
