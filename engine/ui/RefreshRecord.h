#pragma once
// What the refresh of a canvas tree (fit, anchors, layouts, state tints, the draw and focus lists) reads
// and writes, written down as words. While a tree's words stay those its last refresh left, and that
// refresh changed none of them, refreshing it again would leave everything as it is, so the UI system
// skips it. The tree's shape, activity, enabled flags and the poses the refresh reads the UI system records
// itself; each UI component records its own values through RefreshSource.
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"

namespace Korvane::Engine::Ui {

class RefreshRecord {
public:
    void Clear() { words_.clear(); }
    void Add(std::uint32_t word) { words_.push_back(word); }
    void Add(int value) { Add(static_cast<std::uint32_t>(value)); }
    void Add(bool value) { Add(value ? 1u : 0u); }
    // Compared bit for bit: +0 and -0 differ, which only costs a refresh.
    void Add(float value) { Add(std::bit_cast<std::uint32_t>(value)); }
    void Add(Vector2 v) {
        Add(v.x);
        Add(v.y);
    }
    void Add(Color c) {
        Add(c.r);
        Add(c.g);
        Add(c.b);
        Add(c.a);
    }
    void Add(const void* address) {
        const auto a = reinterpret_cast<std::uintptr_t>(address);
        Add(static_cast<std::uint32_t>(a));
        Add(static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) >> 32));
    }
    bool operator==(const RefreshRecord&) const = default;

private:
    std::vector<std::uint32_t> words_;
};

// A component whose values the refresh reads (or writes): it adds every one of them, so that a change
// to any brings the refresh back. A subclass that reads more in an override (UpdateVisuals,
// preferredSize) adds that too, or a change to only that value goes unseen.
class RefreshSource {
public:
    virtual void RecordRefreshState(RefreshRecord& out) const = 0;

    // Whose poses the refresh reads because of this component, beyond the canvas's own: a layout moves
    // its object's children back into place, a mask culls what lies below it by where it is. Other
    // elements may move freely (an animated crosshair) without bringing the refresh back.
    enum class PoseReads { None, Children, Subtree };
    virtual PoseReads posesRead() const { return PoseReads::None; }

protected:
    ~RefreshSource() = default;
};

}  // namespace Korvane::Engine::Ui
