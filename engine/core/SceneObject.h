#pragma once
// A scene object: name, tag, render layer, active flag, transform and components.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/CachedCast.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace Korvane::Engine {

class Peer;
class Scene;

class SceneObject final : public Object {
public:
    // Creates an object in the current peer's scene, under `parent` when given.
    static SceneObject* Create(std::string name = "SceneObject", Transform* parent = nullptr);
    ~SceneObject() override;

    const std::string& name() const override { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Peer& peer() const { return *peer_; }
    // Kept across scene loads (applies to the root of this object's tree).
    bool persistent() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component), FrameHooksOf<T>());
        return raw;
    }

    // Finds a component of type T, or one that implements interface T.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroyPending())
                if (T* t = CachedCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyPending())
                if (T* t = CachedCast<T>(c.get())) out.push_back(t);
        return out;
    }
    // Searches this object, then its descendants depth-first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->sceneObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* found = t->sceneObject().GetComponent<T>()) return found;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Delivers a named message to every component on this object that registered a handler for it.
    // Returns whether any did.
    bool SendMessage(std::string_view message, const std::any& arg = {});
    // The same, on this object and every active descendant.
    bool BroadcastMessage(std::string_view message, const std::any& arg = {});

private:
    friend class Scene;
    friend class Object;
    friend class Component;
    friend class Transform;
    friend void DontDestroyOnLoad(SceneObject* object);
    SceneObject(Peer& peer, std::string name);
    // The per-frame hooks T overrides: only those lists of the scene ever hold it, so that a component
    // without them costs the frames nothing, wherever it is.
    template <class T>
    static constexpr FrameHooks FrameHooksOf() {
        using BaseHook = void (Component::*)();
        return {!std::is_same_v<decltype(&T::Update), BaseHook>, !std::is_same_v<decltype(&T::LateUpdate), BaseHook>,
                !std::is_same_v<decltype(&T::FixedUpdate), BaseHook>};
    }
    void Attach(std::unique_ptr<Component> component, FrameHooks hooks);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& c : components_)
            if (!c->destroyPending())
                if (T* t = CachedCast<T>(c.get())) out.push_back(t);
        for (Transform* child : transform_.children())
            child->sceneObject().CollectInChildren(out, includeInactive);
    }
    void PropagateActivation(bool nowActive);

    Peer* peer_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool persistent_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Keeps the object's whole tree alive across scene loads.
void DontDestroyOnLoad(SceneObject* object);

}  // namespace Korvane::Engine
