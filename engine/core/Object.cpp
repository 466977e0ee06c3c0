/*
 * Gives each object a process-wide id and a shared alive flag that its destructor clears, which is
 * how a Ref later reads null; Destroy only queues the object with the scene of its own peer.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/Component.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Engine {

namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
}

Object::Object() : alive_(std::make_shared<bool>(true)), instanceId_(nextInstanceId.fetch_add(1)) {}

Object::~Object() { *alive_ = false; }

void Object::Destroy(Object* object) {
    if (!object || object->destroyPending_) return;
    if (auto* so = dynamic_cast<SceneObject*>(object)) {
        so->peer().scene().QueueDestroy(so);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        c->sceneObject().peer().scene().QueueDestroy(c);
    }
}

}  // namespace Korvane::Engine
