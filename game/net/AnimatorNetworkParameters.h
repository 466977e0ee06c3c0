#pragma once
// Lets a NetworkAnimator read and write an engine Animator's parameters, in the controller's order.
#include "engine/anim/Animator.h"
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

}  // namespace Korvane
