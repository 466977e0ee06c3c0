#pragma once
// A system is a per-peer service the frame schedule calls in its phases (engine/core/FrameSchedule.h says
// which, in which order). Each kind of system has one typed slot on its peer, so finding it costs an index.
#include <cstddef>
#include <cstdint>

namespace Korvane::Engine {

// One slot a kind of system. A system class names its slot as `static constexpr SystemSlot kSlot`.
enum class SystemSlot : uint8_t { Input, Network, Navigation, Ui, Physics, Audio, Render };
inline constexpr std::size_t kSystemSlotCount = 7;

// "physics", "network", ... for messages.
const char* NameOf(SystemSlot slot);

class System {
public:
    virtual ~System() = default;
    virtual void FixedStep(float /*dt*/) {}
    virtual void PreUpdate() {}
    virtual void LateUpdate() {}
    virtual void Render() {}
    // The current scene's non-persistent objects are about to be destroyed.
    virtual void OnSceneUnloading() {}
    // A scene has been built.
    virtual void OnSceneLoaded() {}
};

}  // namespace Korvane::Engine
