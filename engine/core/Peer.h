#pragma once
// A peer context: one host or client with its own clock, scene, routines, systems, settings store and
// "static" values. The real program runs one; a test runs a host and several clients side by side in one
// process, switching the current peer with PeerScope. Nothing of one peer is visible to another.
// Its systems are added once, by whoever sets the peer up; a lookup never creates one.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

#include "engine/core/FrameSchedule.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/System.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/platform/Display.h"
#include "engine/platform/KeyValueStore.h"

namespace Korvane::Engine {

struct PeerOptions {
    std::string name;             // shown in log lines; empty for the one peer of a real program
    std::filesystem::path prefsFile;  // empty keeps the key–value store in memory
    // Empty: the game's random sources are seeded by the device. Set (tests, benchmarks): they are seeded
    // from it, so that every run of the same frames plays the same.
    std::optional<std::uint32_t> randomSeed;
};

class Peer {
public:
    explicit Peer(PeerOptions options = {});
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The peer whose code is running on this thread. Current() requires one.
    static Peer& Current();
    static Peer* CurrentOrNull();

    const std::string& name() const { return options_.name; }

    // Runs one frame of `unscaledDeltaSeconds` (>= 0) with this peer current.
    void RunFrame(float unscaledDeltaSeconds);
    // Runs frames of `step` seconds until `seconds` of time have passed.
    void RunFor(float seconds, float step = 1.f / 60.f);

    TimeState& time() { return time_; }
    Scene& scene() { return scene_; }
    SceneManager& Scenes() { return scenes_; }
    RoutineScheduler& Routines() { return routines_; }
    ResourceRegistry& resources() { return resources_; }
    KeyValueStore& Prefs() { return *prefs_; }
    DeviceInfo& Device() { return device_; }
    DisplaySettings& Display() { return display_; }

    // This peer's instance of T, default-constructed on first use and destroyed with the peer: the home of
    // every value the game treats as process-wide.
    template <class T>
    T& Statics() {
        // Looked up every frame by many components: by a slot number of the type's own, not by hashing its name.
        static const std::size_t slot = NextStaticsSlot();
        if (slot >= statics_.size()) statics_.resize(slot + 1);
        std::shared_ptr<void>& holder = statics_[slot];
        if (!holder) {
            holder = std::make_shared<T>();
            staticsOrder_.push_back(holder);
        }
        return *static_cast<T*>(holder.get());
    }

    // Puts `system` in its slot (T::kSlot); a slot holds one system for the peer's lifetime.
    template <class T>
    T* AddSystem(std::unique_ptr<T> system) {
        static_assert(std::is_base_of_v<System, T>);
        const auto index = static_cast<std::size_t>(T::kSlot);
        if (!system) throw std::invalid_argument(std::string("no ") + NameOf(T::kSlot) + " system given");
        if (systems_[index]) throw std::logic_error(std::string("peer already has a ") + NameOf(T::kSlot) + " system");
        T* raw = system.get();
        systems_[index] = std::move(system);
        systemOrder_.push_back(T::kSlot);
        return raw;
    }
    // This peer's system of kind T, or null when its set-up added none.
    template <class T>
    T* GetSystem() const {
        return static_cast<T*>(systems_[static_cast<std::size_t>(T::kSlot)].get());
    }
    // This peer's system of kind T; a peer set up without one is a programming error, reported by name.
    template <class T>
    T& RequireSystem() const {
        if (T* system = GetSystem<T>()) return *system;
        MissingSystem(T::kSlot);
    }
    System* SystemIn(SystemSlot slot) const { return systems_[static_cast<std::size_t>(slot)].get(); }

    // Told of each step of every frame (see FrameSchedule.h); empty by default.
    FrameTrace frameTrace;

    // Runs `work` on this peer's main thread at the start of the next frame. Safe from any thread.
    void Post(std::function<void()> work);

    // A seed for a new random source of this peer's game: from the device, or the next one drawn from
    // the peer's fixed seed.
    std::uint32_t NewRandomSeed();

    // Asks the driver of the frame loop to stop.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    friend class PeerScope;
    friend class SceneManager;
    friend class FrameSchedule;
    [[noreturn]] void MissingSystem(SystemSlot slot) const;
    void RunPosted();
    void NotifySystems(void (System::*hook)());

    PeerOptions options_;
    TimeState time_;
    std::unique_ptr<KeyValueStore> prefs_;
    DeviceInfo device_;
    DisplaySettings display_;
    ResourceRegistry resources_;
    RoutineScheduler routines_;
    Scene scene_;
    SceneManager scenes_;
    std::array<std::unique_ptr<System>, kSystemSlotCount> systems_;
    std::vector<SystemSlot> systemOrder_;  // as added; removed newest first
    static std::size_t NextStaticsSlot();
    std::vector<std::shared_ptr<void>> statics_;  // by slot
    std::vector<std::shared_ptr<void>> staticsOrder_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_, running_;
    bool quitRequested_ = false;
    std::mt19937 seeds_;  // draws the seeds when the options fix one
};

// Makes `peer` current on this thread for the scope's lifetime, then restores the previous one.
class PeerScope {
public:
    explicit PeerScope(Peer& peer);
    ~PeerScope();
    PeerScope(const PeerScope&) = delete;

private:
    Peer* previous_;
};

}  // namespace Korvane::Engine
