#pragma once
// The windows the account shows; the menu's pop-up managers implement it.
#include <string>

namespace Korvane::Account {

class IAccountPopups {
public:
    virtual ~IAccountPopups() = default;
    // The small notification that closes itself after `seconds`.
    virtual void ShowNotification(const std::string& title, const std::string& text, float seconds) = 0;
    // The one-button window.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
};

}  // namespace Korvane::Account
