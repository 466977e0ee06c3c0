/*
 * Reads the title of a selector's current item, checking the index first so that a stale or unset
 * one gives an empty string instead of an out-of-range read.
 */
#include "game/util/HorizontolSelectorCustomExtensions.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Utilities {

std::string HorizontolSelectorCustomExtensions::SelectedValue(const Engine::Ui::HorizontalSelector& selector) {
    const int index = selector.index;
    // The size is cast to int so that a negative index is compared as signed. An empty list
    // refuses every index, since even 0 >= 0 holds.
    if (index < 0 || index >= static_cast<int>(selector.itemList.size())) {
        Engine::Log::Warning("HorizontolSelectorCustomExtensions.SelectedValue(), index " + std::to_string(index) +
                             " is outside the " + std::to_string(selector.itemList.size()) + " items of " +
                             selector.sceneObject().name());
        return {};
    }
    return selector.itemList[static_cast<std::size_t>(index)].itemTitle;
}

}  // namespace Korvane::Utilities
