/*
 * Owns a peer's objects and takes their components through waking, starting, frame hooks and
 * destruction. Activate and Deactivate move a component in and out of the live state, and with it
 * in and out of the sorted lists that the frame walks. Hooks may create, enable or destroy things
 * at any point, so the loops go by index, flags are set before a hook is called, and destruction
 * is queued until FlushDestroyed. The scene manager builds on this: it clears the non-persistent
 * objects, then runs a builder inside a build scope.
 */
#include "engine/core/Scene.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {

// Gives the class name without its namespaces for log messages: Korvane::Engine::Light becomes
// Light. If demangling fails, the raw name is used.
std::string TypeName(const Component& c) {
    int status = 0;
    const char* mangled = typeid(c).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is released with free; free accepts
    // the null of a failed call.
    std::free(demangled);
    auto colon = out.rfind("::");
    return colon == std::string::npos ? out : out.substr(colon + 2);
}

// A hook that throws is logged and the frame goes on.
template <class F>
void Guarded(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(TypeName(*c) + "." + hook + " on '" + c->name() + "' failed: " + e.what());
    } catch (...) {
        Log::Error(TypeName(*c) + "." + hook + " on '" + c->name() + "' failed.");
    }
}

template <class T>
void EraseNulls(std::vector<T*>& v) {
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}

}  // namespace

Scene::~Scene() = default;

// The returned pointer outlives any growth of objects_, since the vector moves only the owning
// pointers and not the objects.
SceneObject* Scene::Adopt(std::unique_ptr<SceneObject> object) {
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->transform().parent() && !o->destroyPending()) out.push_back(o.get());
    return out;
}

// With several matches the one adopted first wins. Inactive objects and those waiting for
// destruction are not found.
SceneObject* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o->name() == name && o->activeInHierarchy() && !o->destroyPending()) return o.get();
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_)
        if (o->tag() == tag && o->activeInHierarchy() && !o->destroyPending()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::FindSceneObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o->tag() == tag && o->activeInHierarchy() && !o->destroyPending()) out.push_back(o.get());
    return out;
}

Scene::BuildScope::BuildScope(Scene& scene) : scene_(scene) { ++scene_.buildDepth_; }

Scene::BuildScope::~BuildScope() {
    // The depth is already zero when the loop runs, so Activate wakes components directly and does
    // not queue them again. If a hook opens and closes a scope of its own, that one walks and
    // clears this same list, and the size check then ends this loop; awoken_ keeps Awake from
    // being repeated.
    if (--scene_.buildDepth_ > 0) return;
    // Wake in creation order; waking may create more objects, which join the end of the list.
    for (std::size_t i = 0; i < scene_.pendingWake_.size(); ++i) {
        Component* c = scene_.pendingWake_[i];
        if (c && !c->destroyPending() && c->sceneObject().activeInHierarchy() && !c->sceneObject().destroyPending())
            scene_.Activate(c);
    }
    scene_.pendingWake_.clear();
}

void Scene::OnComponentAdded(Component* c, FrameHooks hooks) {
    c->hooks_ = hooks;
    // Orders start at 1, rise and are not reused, so they serve as the sort key of the hook lists
    // and tell a frame walk which components are new.
    c->addedOrder_ = ++componentsAdded_;
}

bool Scene::HasHook(const FrameHooks& hooks, HookList list) {
    switch (list) {
    case UpdateList: return hooks.update;
    case LateUpdateList: return hooks.lateUpdate;
    case FixedUpdateList: return hooks.fixedUpdate;
    case HookListCount: break;
    }
    return false;
}

void Scene::JoinHookLists(Component* c) {
    for (std::size_t i = 0; i < HookListCount; ++i) {
        if (!HasHook(c->hooks_, static_cast<HookList>(i))) continue;
        std::vector<HookEntry>& list = hookLists_[i].live;
        // Newly added components come last: the common case is an append.
        if (list.empty() || list.back().addedOrder < c->addedOrder_) {
            list.push_back({c->addedOrder_, c});
            continue;
        }
        // A component that comes back goes to its old place: with orders 3, 7 and 9 in the list, 5
        // is inserted before 7. If it left since the last sweep, its hole is still there and is
        // filled again, so that no order appears twice.
        auto at = std::ranges::lower_bound(list, c->addedOrder_, {}, &HookEntry::addedOrder);
        if (at != list.end() && at->addedOrder == c->addedOrder_) at->component = c;  // its own hole
        else list.insert(at, {c->addedOrder_, c});
    }
}

void Scene::LeaveHookLists(Component* c) {
    for (std::size_t i = 0; i < HookListCount; ++i) {
        if (!HasHook(c->hooks_, static_cast<HookList>(i))) continue;
        std::vector<HookEntry>& list = hookLists_[i].live;
        auto at = std::ranges::lower_bound(list, c->addedOrder_, {}, &HookEntry::addedOrder);
        if (at == list.end() || at->component != c) continue;
        // The entry is blanked and not erased because a walk may be under way, and erasing would
        // shift the entries it has yet to visit.
        at->component = nullptr;
        hookLists_[i].holes = true;
    }
}

// Brings a component as far towards live as its state allows. Inside a build scope one that has
// not been woken only joins the queue. Awake runs once and even when the component is disabled;
// OnEnable also needs it enabled and its object active.
void Scene::Activate(Component* c) {
    if (buildDepth_ > 0 && !c->awoken_) {
        pendingWake_.push_back(c);
        return;
    }
    if (!c->awoken_) {
        // Set before the hook, so that a nested Activate cannot call Awake a second time, and one
        // that throws is not retried.
        c->awoken_ = true;
        Guarded(c, "Awake", [&] { c->Awake(); });
    }
    // Tested after Awake, which may itself have disabled the component or destroyed its object.
    if (c->enabled_ && !c->live_ && !c->destroyPending() && c->sceneObject().activeInHierarchy()) {
        c->live_ = true;
        JoinHookLists(c);
        Guarded(c, "OnEnable", [&] { c->OnEnable(); });
        // A component switched off and on before its first Start can be queued twice; RunStarts
        // skips the second entry by started_.
        if (!c->started_) startQueue_.push_back(c);
    }
}

void Scene::Deactivate(Component* c) {
    // Only a live component goes on, so one that never became live gets no OnDisable.
    if (!c->live_) return;
    c->live_ = false;
    LeaveHookLists(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
}

void Scene::RunStarts() {
    // A Start hook may make further components live; they join the end of the queue and are
    // started in this same call.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        // One that is not live now is dropped from the queue without being started. Activate
        // queues it again when it next becomes live.
        if (!c || c->started_ || !c->live_ || c->destroyPending()) continue;
        c->started_ = true;
        Guarded(c, "Start", [&] { c->Start(); });
    }
    startQueue_.clear();
}

void Scene::RunFrameHook(HookList which, void (Component::*hook)(), const char* name) {
    HookListState& state = hookLists_[which];
    std::vector<HookEntry>& list = state.live;
    // Holes are closed only here, before the walk has a position to lose.
    if (state.holes) {
        state.holes = false;
        std::erase_if(list, [](const HookEntry& e) { return e.component == nullptr; });
    }
    // Components added during the walk wait for the next frame; one that leaves is skipped, and one added
    // earlier that joins ahead of the walk runs in its place. A join behind the walk shifts the entries, so
    // the walk finds its place again by the entry it stands at. Each component is asked for a few ahead of
    // its turn, so that the walk does not wait on memory one at a time.
    constexpr std::size_t Ahead = 4;
    // If 9 components were added so far, one added during the walk gets order 10. The list is
    // sorted, so the loop can stop at the first order above 9.
    const std::uint64_t last = componentsAdded_;
    for (std::size_t i = 0; i < list.size() && list[i].addedOrder <= last; ++i) {
        if (i + Ahead < list.size() && list[i + Ahead].component) list[i + Ahead].component->Prefetch();
        Component* c = list[i].component;
        // The started_ test keeps a component enabled after RunStarts from getting a frame hook
        // before its Start.
        if (!c || !c->live_ || c->destroyPending() || !c->started_) continue;
        const std::uint64_t at = list[i].addedOrder;
        Guarded(c, name, [&] { (c->*hook)(); });
        // Say the walk stands at index 4 on order 7 and the hook enables order 5, which is
        // inserted before it. Order 7 is now at index 5; without moving i there, the next turn
        // would run it again.
        if (list[i].addedOrder != at)
            i = static_cast<std::size_t>(std::ranges::lower_bound(list, at, {}, &HookEntry::addedOrder) - list.begin());
    }
}

void Scene::RunFixedUpdate() { RunFrameHook(FixedUpdateList, &Component::FixedUpdate, "FixedUpdate"); }
void Scene::RunUpdate() { RunFrameHook(UpdateList, &Component::Update, "Update"); }
void Scene::RunLateUpdate() { RunFrameHook(LateUpdateList, &Component::LateUpdate, "LateUpdate"); }

void Scene::QueueDestroy(SceneObject* o) {
    if (o->destroyPending()) return;
    // The whole subtree goes; mark it now so nothing below is found any more.
    std::vector<SceneObject*> stack{o};
    while (!stack.empty()) {
        SceneObject* current = stack.back();
        stack.pop_back();
        current->MarkDestroyPending();
        for (Transform* child : current->transform().children()) stack.push_back(&child->sceneObject());
    }
    destroyQueue_.push_back(o);
}

void Scene::QueueDestroy(Component* c) {
    // Only marks and queues, so the component stays in memory until the flush and the calling hook
    // can finish.
    if (c->destroyPending()) return;
    c->MarkDestroyPending();
    componentDestroyQueue_.push_back(c);
}

std::size_t Scene::FlushDestroyed() {
    std::size_t destroyedObjects = 0;
    // Hooks run below may queue more destruction. Each round swaps the queues out, so those
    // additions land in fresh ones and are handled by another round.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<SceneObject*> objects;
        objects.swap(destroyQueue_);
        std::vector<Component*> components;
        components.swap(componentDestroyQueue_);

        // Hooks first, while everything still exists; they may queue more destruction.
        std::vector<SceneObject*> subtreeOrder;
        for (SceneObject* root : objects) {
            std::vector<SceneObject*> stack{root};
            while (!stack.empty()) {
                SceneObject* o = stack.back();
                stack.pop_back();
                subtreeOrder.push_back(o);
                const auto kids = o->transform().children();
                // Pushing the children in reverse makes the first child come off the stack first,
                // so a parent is followed by its children in their own order.
                for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->sceneObject());
            }
        }
        std::unordered_set<const Component*> dying;
        // The order matters: OnDisable, then the end of its routines, then OnDestroy, all before
        // the memory goes. A component that was never woken gets no OnDestroy.
        auto retire = [&](Component* c) {
            Deactivate(c);
            peer_.Routines().StopOwnedBy(c);
            if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
            dying.insert(c);
        };
        for (SceneObject* o : subtreeOrder)
            for (std::size_t i = 0; i < o->components_.size(); ++i) retire(o->components_[i].get());
        for (Component* c : components)
            if (!dying.count(c)) retire(c);

        // These queues hold plain pointers, so the dying components must be taken out before they
        // are freed.
        auto drop = [&](std::vector<Component*>& list) {
            for (Component*& c : list)
                if (c && dying.count(c)) c = nullptr;
            EraseNulls(list);
        };
        // Retired components have left the frame-hook lists already.
        drop(startQueue_);
        drop(pendingWake_);

        for (Component* c : components) {
            if (c->sceneObject().destroyPending()) continue;  // goes with its object
            auto& list = c->sceneObject().components_;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }),
                       list.end());
        }
        std::unordered_set<const SceneObject*> gone(subtreeOrder.begin(), subtreeOrder.end());
        // Has to come before the erase below, which frees the objects that own these transforms.
        for (SceneObject* root : objects) root->transform().DetachFromParent();
        destroyedObjects += gone.size();
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [&](const auto& p) { return gone.count(p.get()) > 0; }),
                       objects_.end());
    }
    return destroyedObjects;
}

void Scene::DestroyNonPersistent() {
    // Only the root's flag is looked at; children stay or go with their root. The flush also takes
    // whatever was queued earlier.
    for (SceneObject* root : RootObjects())
        if (!root->persistent()) QueueDestroy(root);
    FlushDestroyed();
}

void Scene::DestroyAll() {
    for (SceneObject* root : RootObjects()) QueueDestroy(root);
    FlushDestroyed();
}

void SceneManager::Register(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }

// Only records the request; nothing is destroyed or built until ProcessPendingLoad. A second call
// before then replaces the first, whose operation is never marked done.
std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(const std::string& name) {
    if (!builders_.count(name)) {
        Log::Error("SceneManager.LoadScene: no scene named '" + name + "' is registered.");
        return nullptr;
    }
    pending_ = std::make_shared<SceneLoadOperation>();
    pending_->sceneName = name;
    return pending_;
}

void SceneManager::ProcessPendingLoad() {
    if (!pending_) return;
    // Taken out first, so that a LoadScene called by a hook, a builder or a listener during this
    // load is kept for the next call.
    auto op = std::move(pending_);
    pending_.reset();
    // The name is empty before the first load, when there is no scene to announce as unloading.
    if (!active_.empty()) sceneUnloading.Invoke(active_);
    peer_.NotifySystems(&System::OnSceneUnloading);
    peer_.scene().DestroyNonPersistent();
    // Changed only after the old objects are gone, so their OnDestroy hooks still read the old
    // scene's name.
    active_ = op->sceneName;
    {
        // The inner block closes the scope before OnSceneLoaded, so the new components have been
        // woken when systems and listeners hear of the scene.
        Scene::BuildScope scope(peer_.scene());
        try {
            builders_[active_]();
        } catch (const std::exception& e) {
            // A builder that throws does not cancel the load: what it had built stays and is
            // woken, and the operation is still reported as done.
            Log::Error("Building scene '" + active_ + "' failed: " + e.what());
        }
    }
    peer_.NotifySystems(&System::OnSceneLoaded);
    op->progress = 1;
    op->isDone = true;
    sceneLoaded.Invoke(active_);
}

}  // namespace Korvane::Engine
