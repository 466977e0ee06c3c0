/*
 * Looks up and edits the layer names of the current peer, so each call that reaches the table
 * needs a peer to be current.
 */
#include "engine/core/Layers.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {
LayerTable& Table() { return Peer::Current().Statics<LayerTable>(); }
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold an empty string, so without this test an empty name would match layer 3
    // of the default table.
    if (name.empty()) return -1;
    const auto& names = Table().names;
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return Table().names[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (std::string_view n : names) {
        int layer = NameToLayer(n);
        // With the default names, Water and UI give 16 | 32 = 48.
        if (layer >= 0) mask |= 1 << layer;
    }
    return mask;
}

void LayerMask::Define(int layer, std::string name) {
    if (layer < 0 || layer > 31) {
        Log::Error("LayerMask.Define: layer " + std::to_string(layer) + " is outside 0..31.");
        return;
    }
    Table().names[static_cast<std::size_t>(layer)] = std::move(name);
}

}  // namespace Korvane::Engine
