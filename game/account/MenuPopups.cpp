/*
 * Passes the account's notices to the menu's pop-up managers, looking up the manager anew on each
 * call, so a notice raised while its manager is absent is dropped and not kept for later.
 */
#include "game/account/MenuPopups.h"

#include "game/menu/CenterPopupManager.h"
#include "game/menu/NotoficationPopupManager.h"

namespace Korvane::Account {

void MenuPopups::ShowNotification(const std::string& title, const std::string& text, float seconds) {
    if (auto* popups = UI::Popup::NotoficationPopupManager::Singleton()) {
        popups->PopupButtonSmallNotification(title, text, seconds);
    }
}

void MenuPopups::ShowMessage(const std::string& title, const std::string& text) {
    if (auto* popups = UI::Popup::CenterPopupManager::Singleton()) popups->PopupInfo(title, text);
}

}  // namespace Korvane::Account
