#pragma once
// Reading a horizontal selector's chosen item as text (the lobby parses bot counts and minutes from it).
#include <string>

#include "engine/ui/Controls.h"

namespace Korvane::Utilities {

struct HorizontolSelectorCustomExtensions {
    // The title of the item at the selector's index; empty (with a warning) when the index is outside
    // the item list.
    static std::string SelectedValue(const Engine::Ui::HorizontalSelector& selector);
};

}  // namespace Korvane::Utilities
