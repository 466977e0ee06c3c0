#pragma once
// How the network code shows a one-button information pop-up: through an installed handler, else the
// centre pop-up window when one exists, else the log.
#include <functional>
#include <string>

namespace Korvane {

class InfoPopupChannel {
public:
    using Handler = std::function<void(const std::string& title, const std::string& description)>;

    // Shows the pop-up on the current peer (no action on its button).
    static void PopupInfo(const std::string& title, const std::string& description);
    // Installs the current peer's pop-up window; an empty handler removes it.
    static void SetHandler(Handler handler);
};

}  // namespace Korvane
