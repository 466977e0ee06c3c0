#pragma once
// Lets a NetworkAnimator read and write an engine Animator's parameters, in the controller's order.
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "netcode/NetworkAnimator.h"

namespace Korvane {

class AnimatorNetworkParameters final : public Netcode::AnimatorParameters {
public:
    explicit AnimatorNetworkParameters(Engine::Animator* animator) : animator_(animator) {}

    int Count() const override;
    Type TypeOf(int index) const override;
    float GetFloat(int index) const override;
    void SetFloat(int index, float value) override;
    int GetInt(int index) const override;
    void SetInt(int index, int value) override;
    bool GetBool(int index) const override;
    void SetBool(int index, bool value) override;
    void SetTrigger(int index) override;

private:
    const Engine::AnimatorParameter* At(int index) const;
    Engine::Animator* animator_;
};

// Connects an animator to a NetworkAnimator on the same object and keeps the connection alive with it.
class AnimatorNetworkBinding final : public Engine::Component {
public:
    // Adds the NetworkAnimator and this binding to `object`.
    static Netcode::NetworkAnimator* Attach(Engine::SceneObject& object, Engine::Animator* animator);

private:
    std::unique_ptr<AnimatorNetworkParameters> parameters_;
};

}  // namespace Korvane
