#pragma once
// The objects of one peer and the bookkeeping that drives their hooks; and the scene manager that builds
// named scenes and replaces the non-persistent objects when a scene loads.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Engine {

class Component;
class SceneObject;
class Peer;

class Scene {
public:
    explicit Scene(Peer& peer) : peer_(peer) {}
    Scene(const Scene&) = delete;
    ~Scene();

    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    std::vector<SceneObject*> RootObjects() const;
    SceneObject* Find(std::string_view name) const;  // an active object with this name
    SceneObject* FindWithTag(std::string_view tag) const;
    std::vector<SceneObject*> FindSceneObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType() const;
    template <class T>
    std::vector<T*> FindObjectsOfType() const;

    // While a build scope is open, new components are not woken; closing the outermost scope gives each
    // one Awake and OnEnable in creation order. Templates and scene builders run inside one.
    class BuildScope {
    public:
        explicit BuildScope(Scene& scene);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;

    private:
        Scene& scene_;
    };

    // Frame phases, called by the peer's frame loop.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    // Destroys everything marked for destruction; returns how many objects went.
    std::size_t FlushDestroyed();
    // Destroys every object that is not persistent, now.
    void DestroyNonPersistent();
    void DestroyAll();

private:
    friend class SceneObject;
    friend class Component;
    friend class Object;
    SceneObject* Adopt(std::unique_ptr<SceneObject> object);
    void OnComponentAdded(Component* c, FrameHooks hooks);
    void Activate(Component* c);
    void Deactivate(Component* c);
    void QueueDestroy(SceneObject* o);
    void QueueDestroy(Component* c);
    void DestroyNow(SceneObject* o);
    void DestroyComponentNow(Component* c);
    // The components whose class has a frame hook, each while it is live and in the order they were
    // added (which the frame keeps whatever enables what when: input is read before it is used): the frame
    // walks only what runs, however many disabled or inactive components the scene holds. One that leaves
    // leaves a hole, closed before the next walk.
    enum HookList : std::size_t { UpdateList, LateUpdateList, FixedUpdateList, HookListCount };
    struct HookEntry {
        std::uint64_t addedOrder;
        Component* component;  // null: a hole
    };
    struct HookListState {
        std::vector<HookEntry> live;
        bool holes = false;
    };
    static bool HasHook(const FrameHooks& hooks, HookList list);
    void JoinHookLists(Component* c);
    void LeaveHookLists(Component* c);
    void RunFrameHook(HookList which, void (Component::*hook)(), const char* name);

    Peer& peer_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::array<HookListState, HookListCount> hookLists_;
    std::uint64_t componentsAdded_ = 0;
    std::vector<Component*> startQueue_;
    std::vector<Component*> pendingWake_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    int buildDepth_ = 0;
};

class SceneLoadOperation {
public:
    bool isDone = false;
    float progress = 0;
    std::string sceneName;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    explicit SceneManager(Peer& peer) : peer_(peer) {}

    // Registers how to build the scene `name`; a second registration replaces the first.
    void Register(std::string name, Builder builder);
    bool HasScene(const std::string& name) const { return builders_.count(name) > 0; }

    // Loads at the end of the current frame: the non-persistent objects are destroyed, then the builder
    // runs. Returns null (and logs an error) for a scene that was never registered.
    std::shared_ptr<SceneLoadOperation> LoadScene(const std::string& name);
    const std::string& activeSceneName() const { return active_; }
    bool loadPending() const { return pending_ != nullptr; }

    // Performs a pending load; the frame loop calls it.
    void ProcessPendingLoad();

    Event<const std::string&> sceneUnloading;
    Event<const std::string&> sceneLoaded;

private:
    Peer& peer_;
    std::map<std::string, Builder> builders_;
    std::string active_;
    std::shared_ptr<SceneLoadOperation> pending_;
};

template <class T>
T* Scene::FindObjectOfType() const {
    for (const auto& o : objects_)
        if (!o->destroyPending() && o->activeInHierarchy())
            if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType() const {
    std::vector<T*> out;
    for (const auto& o : objects_)
        if (!o->destroyPending() && o->activeInHierarchy())
            for (T* t : o->GetComponents<T>()) out.push_back(t);
    return out;
}

}  // namespace Korvane::Engine
