#pragma once
// A typed path into the resource loader. `instance()` loads synchronously every time it is read.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Resources.h"
#include "game/util/RoutineRunner.h"

namespace Korvane::Utilities {

template <class T>
class ResouceAsset {
public:
    std::string Path;

    ResouceAsset() = default;
    explicit ResouceAsset(std::string path) : Path(std::move(path)) {}

    const std::string& GetPath() const { return Path; }

    // The resource at Path as a T, or null when there is none or it is something else.
    std::shared_ptr<T> instance() const { return Engine::Resources::Load<T>(Path); }

    std::shared_ptr<Engine::ResourceRequest> LoadAsync() const { return Engine::Resources::LoadAsync(Path); }

    // Calls `OnLoadingCompleted` exactly once, on the main thread, at least one frame later.
    void LoadAsync(std::function<void(std::shared_ptr<T>)> OnLoadingCompleted) const {
        RoutineRunner::RunRoutine(LoadThenCall(Path, std::move(OnLoadingCompleted)));
    }

private:
    static Engine::Routine LoadThenCall(std::string path, std::function<void(std::shared_ptr<T>)> done) {
        auto request = Engine::Resources::LoadAsync(path);
        auto loaded = Engine::Wait::Until([request] { return request->isDone; });
        co_await loaded;
        if (done) done(std::dynamic_pointer_cast<T>(request->asset));
    }
};

// A path to a template (equipment models, menu and store models).
class ResourceTemplate : public ResouceAsset<Engine::TemplateResource> {
public:
    using ResouceAsset::ResouceAsset;
};

}  // namespace Korvane::Utilities
