#pragma once
// A peer context: one host or client with its own clock, scene, routines, systems, settings store and
// "static" values. The real program runs one; a test runs a host and several clients side by side in one
// process, switching the current peer with PeerScope. Nothing of one peer is visible to another.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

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
};

class Peer {
public:
    explicit Peer(PeerOptions options = {});
    ~Peer();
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
        auto it = statics_.find(std::type_index(typeid(T)));
        if (it == statics_.end()) {
            auto holder = std::make_shared<T>();
            T& ref = *holder;
            statics_.emplace(std::type_index(typeid(T)), holder);
            staticsOrder_.push_back(std::move(holder));
            return ref;
        }
        return *static_cast<T*>(it->second.get());
    }

    template <class T>
    T* AddSystem(std::unique_ptr<T> system) {
        T* raw = system.get();
        systems_.push_back(std::move(system));
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& s : systems_)
            if (T* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Runs `work` on this peer's main thread at the start of the next frame. Safe from any thread.
    void Post(std::function<void()> work);

    // Asks the driver of the frame loop to stop.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    friend class PeerScope;
    friend class SceneManager;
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
    std::vector<std::unique_ptr<System>> systems_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;
    std::vector<std::shared_ptr<void>> staticsOrder_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_, running_;
    bool quitRequested_ = false;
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
