/*
 * Presents an engine animator's parameters to the network layer as a numbered list, where a place
 * is the index in the controller's parameter vector. Every getter and setter first goes through
 * At, so a missing animator, a missing controller or a bad index reads as zero or false and writes
 * nothing. Attach builds the adapter and hands it to a new NetworkAnimator.
 */
#include "game/net/AnimatorNetworkParameters.h"

#include "engine/core/SceneObject.h"

namespace Korvane {

using Engine::AnimatorParameterType;

// The controller is fetched again on each call, and the result points into its vector, so use it
// at once and do not store it.
const Engine::AnimatorParameter* AnimatorNetworkParameters::At(int index) const {
    auto* controller = animator_ ? animator_->controller() : nullptr;
    if (controller == nullptr || index < 0 || index >= static_cast<int>(controller->parameters.size())) return nullptr;
    return &controller->parameters[static_cast<size_t>(index)];
}

// Capped at 64: a controller with 70 parameters reports 64, leaving places 64 to 69 uncounted
// although At still accepts them.
int AnimatorNetworkParameters::Count() const {
    auto* controller = animator_ ? animator_->controller() : nullptr;
    return controller ? static_cast<int>(std::min<size_t>(controller->parameters.size(), 64)) : 0;
}

Netcode::AnimatorParameters::Type AnimatorNetworkParameters::TypeOf(int index) const {
    auto* p = At(index);
    if (p == nullptr) return Type::Trigger;  // carries no value
    switch (p->type) {
        case AnimatorParameterType::Float: return Type::Float;
        case AnimatorParameterType::Int: return Type::Int;
        case AnimatorParameterType::Bool: return Type::Bool;
        case AnimatorParameterType::Trigger: return Type::Trigger;
    }
    return Type::Trigger;
}

// The network's places are the controller's, which are the animator's: read and written by place, not
// looked up by name for every parameter of every entity each tick.
float AnimatorNetworkParameters::GetFloat(int index) const { return At(index) ? animator_->GetFloat(index) : 0.f; }
void AnimatorNetworkParameters::SetFloat(int index, float value) {
    if (At(index)) animator_->SetFloat(index, value);
}
int AnimatorNetworkParameters::GetInt(int index) const { return At(index) ? animator_->GetInteger(index) : 0; }
void AnimatorNetworkParameters::SetInt(int index, int value) {
    if (At(index)) animator_->SetInteger(index, value);
}
bool AnimatorNetworkParameters::GetBool(int index) const { return At(index) && animator_->GetBool(index); }
void AnimatorNetworkParameters::SetBool(int index, bool value) {
    if (At(index)) animator_->SetBool(index, value);
}
void AnimatorNetworkParameters::SetTrigger(int index) {
    if (At(index)) animator_->SetTrigger(index);
}

Netcode::NetworkAnimator* AnimatorNetworkBinding::Attach(Engine::SceneObject& object, Engine::Animator* animator) {
    auto* binding = object.AddComponent<AnimatorNetworkBinding>();
    binding->parameters_ = std::make_unique<AnimatorNetworkParameters>(animator);
    auto* sync = object.AddComponent<Netcode::NetworkAnimator>();
    // A raw pointer: the binding's unique_ptr stays the owner, so the binding must live as long as
    // this NetworkAnimator uses it.
    sync->parameters = binding->parameters_.get();
    return sync;
}

}  // namespace Korvane
