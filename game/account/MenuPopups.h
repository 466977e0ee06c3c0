#pragma once
// The account's windows shown through the menu's pop-up managers (skipped while a manager is absent).
#include "game/account/AccountPopups.h"

namespace Korvane::Account {

class MenuPopups final : public IAccountPopups {
public:
    void ShowNotification(const std::string& title, const std::string& text, float seconds) override;
    void ShowMessage(const std::string& title, const std::string& text) override;
};

}  // namespace Korvane::Account
