#pragma once
// Icons of the catalogue's items, for the HUD, the menu's tiles and the kill feed: each item's model is
// drawn once into a texture by a camera of its own, off in a corner of the world on a layer nothing else
// draws, and the texture is kept for the life of the peer. Headless peers get textures nobody draws.
#include <string>

#include "engine/ui/Graphic.h"

namespace Korvane::Tessary {

struct ItemIcons {
    static constexpr int IconLayer = 30;   // render layer of the models being photographed
    static constexpr int Width = 256;      // pixels of one icon
    static constexpr int Height = 128;

    // The icon of `itemId` ("item.akm"); drawn in the coming frame on the first request. An unknown id
    // gets the generic rifle's picture.
    static Engine::Ui::Sprite IconFor(const std::string& itemId);
    // Requests every item of the equipment catalogue at once (at load).
    static void RenderAll();
    // The icon of the third item of the saved loadout (the hand grenade by default), for the match HUD.
    static Engine::Ui::Sprite LoadoutThirdItemIcon();
};

}  // namespace Korvane::Tessary
