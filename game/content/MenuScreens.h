#pragma once
// The canvases of the "Menu" scene: the main menu and its pages (profile, news, and the screens still to
// come), the first-time name prompt, and the loading screen; with the account manager and the start-up
// sequence that signs the player in.
#include <string>

#include "game/content/RoomScreens.h"

namespace Korvane::Content {

// Names of the main menu's entries, in their order on the page.
inline constexpr const char* kMenuEntries[] = {"Single player", "Host", "Join", "Loadout", "Store",
                                               "Settings", "Profile", "News", "Quit"};

// The account manager and the start-up sequence, without screens: the name prompt is skipped (a player
// without a name signs in as "TheUnknown").
void BuildMenuStartup();
// Everything: the account, the start-up with its name prompt, and the screens; rooms use `transports`.
void BuildMenuScreens(const RoomTransports& transports);

}  // namespace Korvane::Content
