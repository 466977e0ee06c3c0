/*
 * Keeps the active state of an object tree and passes activation and messages on to components.
 * Create hands a new object to the current peer's scene, which owns it, while the object owns the
 * components given to Attach. SetActive and Transform::SetParent both lead to PropagateActivation,
 * which walks the subtree when the effective state has changed.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::Engine {

SceneObject::SceneObject(Peer& peer, std::string name) : peer_(&peer), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
    // Components go first (they may still look at the transform), then the links of the hierarchy.
    components_.clear();
    transform_.DetachFromParent();
    for (Transform* child : transform_.children_) child->parent_ = nullptr;
}

SceneObject* SceneObject::Create(std::string name, Transform* parent) {
    Peer& peer = Peer::Current();
    // Uses new because the constructor is private and out of reach for make_unique.
    SceneObject* object = peer.scene().Adopt(std::unique_ptr<SceneObject>(new SceneObject(peer, std::move(name))));
    if (parent) object->transform_.SetParent(parent, false);
    return object;
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("SceneObject.SetLayer: layer " + std::to_string(layer) + " of '" + name_ + "' is outside 0..31.");
        return;
    }
    layer_ = layer;
}

bool SceneObject::activeInHierarchy() const {
    // One inactive ancestor is enough to make the object inactive.
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->sceneObject().activeSelf_) return false;
    return true;
}

bool SceneObject::persistent() const {
    const Transform* t = &transform_;
    while (t->parent()) t = t->parent();
    return t->sceneObject().persistent_;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Under an inactive parent both values are false, so only the flag changes and no hook runs.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was != now) PropagateActivation(now);
}

void SceneObject::PropagateActivation(bool nowActive) {
    if (destroyPending()) return;
    Scene& scene = peer_->scene();
    // Index loops: hooks may add components or children while we walk.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyPending()) continue;
        if (nowActive) {
            scene.Activate(c);
        } else {
            scene.Deactivate(c);
            peer_->Routines().StopOwnedBy(c);
        }
    }
    for (std::size_t i = 0; i < transform_.children_.size(); ++i) {
        SceneObject& child = transform_.children_[i]->sceneObject();
        // A child whose own flag is off was inactive before and stays so, which holds for
        // everything below it.
        if (child.activeSelf_) child.PropagateActivation(nowActive);
    }
}

void SceneObject::Attach(std::unique_ptr<Component> component, FrameHooks hooks) {
    Component* c = component.get();
    // Must be set before the scene sees the component, because Activate asks it for its object.
    c->sceneObject_ = this;
    components_.push_back(std::move(component));
    peer_->scene().OnComponentAdded(c, hooks);
    // On an inactive object the component waits for PropagateActivation to wake it.
    if (activeInHierarchy() && !destroyPending()) peer_->scene().Activate(c);
}

bool SceneObject::SendMessage(std::string_view message, const std::any& arg) {
    if (!activeInHierarchy() || destroyPending()) return false;
    bool handled = false;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Every component is offered the message, even after one has handled it.
        if (!c->destroyPending() && c->HandleMessage(message, arg)) handled = true;
    }
    return handled;
}

bool SceneObject::BroadcastMessage(std::string_view message, const std::any& arg) {
    // Inactive children need no test here, since SendMessage returns false for them and their
    // descendants.
    bool handled = SendMessage(message, arg);
    for (std::size_t i = 0; i < transform_.children_.size(); ++i)
        if (transform_.children_[i]->sceneObject().BroadcastMessage(message, arg)) handled = true;
    return handled;
}

void DontDestroyOnLoad(SceneObject* object) {
    if (!object) return;
    Transform& root = object->transform().root();
    if (&root != &object->transform()) {
        Log::Warning("DontDestroyOnLoad only works for root objects; keeping the whole tree of '" + object->name() + "'.");
    }
    // Set on the root because persistent() reads only the root's flag.
    root.sceneObject().persistent_ = true;
}

}  // namespace Korvane::Engine
