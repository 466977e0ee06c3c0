#pragma once
// Render and physics layers 0–31 and their names, per peer. Masks are bit sets of layers.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Korvane::Engine {

struct LayerTable {
    std::array<std::string, 32> names{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
};

class LayerMask {
public:
    static constexpr int Everything = ~0;
    static constexpr int Nothing = 0;
    // Every layer except "Ignore Raycast" (layer 2), as queries use by default.
    static constexpr int DefaultRaycastLayers = ~(1 << 2);
    static constexpr int Of(int layer) { return layer >= 0 && layer < 32 ? int(1u << layer) : 0; }
    // The layer's index, or -1 for a name that is not defined.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    // A mask of the named layers; unknown names are skipped.
    static int GetMask(std::initializer_list<std::string_view> names);
    // Names a layer of the current peer (for the game's own layers).
    static void Define(int layer, std::string name);
};

}  // namespace Korvane::Engine
