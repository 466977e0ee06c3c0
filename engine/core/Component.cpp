/*
 * Links a component to the scene and routine runner of its object's peer, and delivers messages to
 * its registered handlers. These calls go through sceneObject_, so the component must already be
 * attached to an object.
 */
#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Engine {

Component::~Component() = default;

Transform& Component::transform() const { return sceneObject_->transform(); }

const std::string& Component::name() const { return sceneObject_->name(); }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // Before Awake only the flag changes, and a component awaiting destruction is no longer
    // switched on or off in the scene.
    if (!awoken_ || destroyPending()) return;
    Scene& scene = sceneObject_->peer().scene();
    if (value) {
        scene.Activate(this);
    } else {
        scene.Deactivate(this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!sceneObject_->activeInHierarchy()) {
        Log::Warning("Routine could not be started because the object '" + sceneObject_->name() + "' is inactive.");
        return {};
    }
    return sceneObject_->peer().Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) { sceneObject_->peer().Routines().Stop(handle); }

void Component::StopAllRoutines() { sceneObject_->peer().Routines().StopOwnedBy(this); }

bool Component::HandleMessage(std::string_view message, const std::any& arg) {
    bool handled = false;
    // Indexed, with the size read again on each pass, because a handler may grow the vector, which
    // would invalidate iterators. A handler added for the same message during the call is reached
    // in this same loop.
    for (std::size_t i = 0; i < messageHandlers_.size(); ++i) {
        if (messageHandlers_[i].name != message) continue;
        handled = true;
        try {
            auto call = messageHandlers_[i].call;  // the handler may register more handlers
            call(arg);
        } catch (const std::bad_any_cast&) {
            // A failed handler is logged and the loop goes on; the message still counts as
            // handled.
            Log::Error("SendMessage " + std::string(message) + " to '" + name() + "': the argument has the wrong type.");
        } catch (const std::exception& e) {
            Log::Error("SendMessage " + std::string(message) + " to '" + name() + "' failed: " + e.what());
        }
    }
    return handled;
}

}  // namespace Korvane::Engine
