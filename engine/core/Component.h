#pragma once
// A component gives a scene object behaviour. The engine calls its hooks in this fixed order:
//   Awake      once, when the object is first active in the hierarchy (for templates: after the whole
//              template is built, so every sibling component already exists)
//   OnEnable   each time it becomes enabled while its object is active (right after Awake the first time)
//   Start      once, before its first Update (the next frame for components added during Update)
//   FixedUpdate each 50 Hz fixed step, before the physics step
//   Update     each frame; LateUpdate after every Update and the frame's routines
//   OnDisable  each time it is disabled or its object leaves the active hierarchy, and before OnDestroy
//   OnDestroy  once, when destroyed at the end of the frame (only if Awake ran)
// A component pays nothing per frame for Update/LateUpdate/FixedUpdate it does not override.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace Korvane::Engine {

// Which per-frame hooks a component's class overrides.
struct FrameHooks {
    bool update = false, lateUpdate = false, fixedUpdate = false;
};

class SceneObject;
class Transform;
class Collider;
struct Collision;

class Component : public Object {
public:
    ~Component() override;

    SceneObject& sceneObject() const { return *sceneObject_; }
    Transform& transform() const;
    const std::string& name() const override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled and on an object that is active in the hierarchy, with OnEnable delivered.
    bool isActiveAndEnabled() const { return live_; }
    // Asks for what a walk over components reads first, its type and its flags, ahead of the walk.
    void Prefetch() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&live_);
    }

    // Routines belong to this component: they stop when its object is deactivated or destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Receives SceneObject::SendMessage(name, arg) with an argument of exactly type Arg.
    template <class Arg, class F>
    void OnMessage(std::string name, F handler);
    // Receives SendMessage(name) and SendMessage(name, anything), ignoring the argument.
    template <class F>
    void OnMessage(std::string name, F handler);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Called each frame (each fixed step) only for a component whose class overrides them.
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}

protected:
    Component() = default;

private:
    friend class SceneObject;
    friend class Scene;
    struct MessageHandler {
        std::string name;
        std::function<void(const std::any&)> call;
    };
    bool HandleMessage(std::string_view name, const std::any& arg);

    SceneObject* sceneObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;
    FrameHooks hooks_;
    std::uint64_t addedOrder_ = 0;  // the scene's count of components added, when this one was
    std::vector<MessageHandler> messageHandlers_;
};

template <class Arg, class F>
void Component::OnMessage(std::string name, F handler) {
    messageHandlers_.push_back({std::move(name), [handler = std::move(handler)](const std::any& arg) {
                                    if (const Arg* value = std::any_cast<Arg>(&arg)) {
                                        handler(*value);
                                    } else {
                                        throw std::bad_any_cast();
                                    }
                                }});
}

template <class F>
void Component::OnMessage(std::string name, F handler) {
    messageHandlers_.push_back(
        {std::move(name), [handler = std::move(handler)](const std::any&) { handler(); }});
}

}  // namespace Korvane::Engine
