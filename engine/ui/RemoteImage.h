#pragma once
// An image whose picture comes from a web address through the peer's PictureDownloader: the placeholder
// shows until the picture arrives, and stays when the download fails.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

namespace Korvane::Engine::Ui {

class RemoteImage : public Component {
public:
    enum class State { Empty, Loading, Shown, Failed };

    Ref<Image> image;             // where the picture goes (the object's own Image by default)
    Sprite placeholder;           // shown while loading and after a failure (empty: the image's colour)
    Event<> onLoaded;
    Event<const std::string&> onFailed;  // the reason

    void Awake() override;
    // Starts showing `address`; an empty address shows the placeholder. A new address replaces an
    // earlier one whose answer has not come yet.
    void SetAddress(const std::string& address);
    const std::string& address() const { return address_; }
    State state() const { return state_; }
    const std::string& error() const { return error_; }

private:
    void ShowPlaceholder();
    std::string address_;
    std::string error_;
    State state_ = State::Empty;
    unsigned request_ = 0;
};

}  // namespace Korvane::Engine::Ui
