#pragma once
// Runs an AnimatorController on a scene object: parameters (floats with optional damping, ints, bools,
// triggers), one state machine a layer, and the poses of the playing states each frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/EnabledChain.h"

namespace Korvane::Engine {

class Animator : public Component {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller) { SetController(std::move(controller)); }

    // Replaces the controller: parameters take their defaults, each layer enters its default state. Its
    // names are looked up here, once: a controller does not change while an animator runs it.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }
    // Counts the SetController calls: parameter places found before a change may be wrong after it.
    std::uint32_t controllerChanges() const { return controllerChanges_; }
    float speed = 1;  // playback rate of every layer, >= 0

    void SetFloat(std::string_view name, float value);
    // Moves the value towards `value`, reaching it in about dampTime seconds (critically damped); call
    // it every frame with the frame's deltaTime.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    // Stays set until a transition uses it or ResetTrigger clears it.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetTrigger(std::string_view name) const;
    bool HasParameter(std::string_view name) const { return Index(name) >= 0; }
    // A parameter's place, -1 for none; it holds until the controller is replaced. Reading by place spares
    // a caller that reads a parameter every frame the search by name.
    int ParameterIndex(std::string_view name) const { return Index(name); }
    // Asks for what a read by place touches first, for a caller that goes through many animators in turn.
    void PrefetchParameters() const {
        __builtin_prefetch(&controllerChanges_);
        __builtin_prefetch(&values_);
    }
    // The same by place: one out of range or of another type warns once, as a name does. The reads are
    // inline: rigs read their parameters every frame.
    float GetFloat(int index) const {
        const Value* v = At(index, AnimatorParameterType::Float);
        return v ? v->value : 0.f;
    }
    void SetFloat(int index, float value);
    int GetInteger(int index) const {
        const Value* v = At(index, AnimatorParameterType::Int);
        return v ? static_cast<int>(v->value) : 0;
    }
    void SetInteger(int index, int value);
    bool GetBool(int index) const {
        const Value* v = At(index, AnimatorParameterType::Bool);
        return v && v->value != 0;
    }
    void SetBool(int index, bool value);
    void SetTrigger(int index);

    // Jumps to a state of a layer at a normalized time; false (and a warning) when there is no such state.
    bool Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    // Cross-fades to a state over `duration` seconds.
    bool CrossFade(std::string_view state, float duration, int layer = 0);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);

    // Advances transitions, states and events by dt seconds and applies the poses (Update does this).
    void Step(float dt);
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Value {
        AnimatorParameterType type;
        float value = 0;
        float velocity = 0;  // of damped floats
    };
    struct LayerState {
        int state = -1;
        float time = 0;  // seconds into the state
        int next = -1;   // cross-fade target, or -1
        float nextTime = 0;
        float fade = 0, fadeDuration = 0;  // seconds into / of the cross-fade
        float weight = 1;
        // Of the playing state and of the cross-fade target, copied from the resolved layer on entering
        // them: a step of a state that nothing can leave reads no more than this.
        int speedParameter = -1, nextSpeedParameter = -1;
        int firstTransition = 0, endTransition = 0;
    };
    // A transition with its names looked up once, when the controller is set.
    struct ResolvedCondition {
        AnimatorConditionMode mode;
        int parameter;  // -1: no such parameter, never holds
        float threshold;
    };
    struct ResolvedTransition {
        int to;  // the first state of that name
        bool hasExitTime;
        float exitTime, duration;
        int firstCondition, endCondition;  // into conditions_
    };
    // What leaves a state: the transitions that may fire from it, any-state ones first, each in the
    // order written (those that never can are left out), and its speed parameter.
    struct ResolvedState {
        int speedParameter;  // its float speed parameter, or -1
        int firstTransition, endTransition;  // into transitions_
    };
    struct ResolvedLayer {
        std::vector<ResolvedState> states;
    };
    void Resolve();
    int Index(std::string_view name) const;
    Value* Find(std::string_view name, AnimatorParameterType type);
    const Value* Find(std::string_view name, AnimatorParameterType type) const;
    Value* At(int index, AnimatorParameterType type) { return const_cast<Value*>(std::as_const(*this).At(index, type)); }
    const Value* At(int index, AnimatorParameterType type) const {
        const auto i = static_cast<std::size_t>(index);
        if (index >= 0 && i < values_.size() && values_[i].type == type) [[likely]]
            return &values_[i];
        return Mismatch(index, type);
    }
    // Warns once of a place out of range or of another type; null.
    const Value* Mismatch(int index, AnimatorParameterType type) const;
    int StateIndex(int layer, std::string_view name) const;
    bool Holds(const ResolvedCondition& c) const;
    void Enter(int layer, int state, float normalizedTime, float fadeDuration);
    void LookUpPlaying(std::size_t layer);
    float StateSpeed(const AnimatorState& s, int speedParameter) const;
    void FireEvents(const AnimatorState& s, float fromSeconds, float toSeconds);
    AnimatorStateInfo Info(const AnimatorState& s, float seconds) const;
    void Warn(std::string_view name, const char* what) const;
    // The animators of a peer step one after another, each waiting on memory that the walk's own look
    // ahead does not reach: one asks for the lines of the one two after it, and for what the next one's
    // step reads through its lines (which are there by then).
    void PrefetchLines() const;
    void PrefetchStep() const;

    std::shared_ptr<const AnimatorController> controller_;
    std::uint32_t controllerChanges_ = 0;
    std::vector<Value> values_;
    std::vector<LayerState> layers_;
    std::vector<ResolvedLayer> resolved_;  // per layer
    // Of all layers, one layer's after another's: a step finds them without going through the layer.
    std::vector<ResolvedTransition> transitions_;
    std::vector<ResolvedCondition> conditions_;
    EnabledChain<Animator>::Link enabled_;
    // Past what a frame reads.
    std::vector<std::string> names_;
    mutable std::vector<std::string> warned_;
};

// A parameter that a caller reads every frame by its name: its place in the animator's controller is
// looked up again only when the animator gets another controller. A name the controller lacks is read by
// name, which warns as it always does.
class AnimatorParameterHandle {
public:
    explicit AnimatorParameterHandle(std::string name) : name_(std::move(name)) {}
    float GetFloat(const Animator& animator) {
        const int i = PlaceIn(animator);
        return i >= 0 ? animator.GetFloat(i) : animator.GetFloat(name_);
    }
    int GetInteger(const Animator& animator) {
        const int i = PlaceIn(animator);
        return i >= 0 ? animator.GetInteger(i) : animator.GetInteger(name_);
    }
    bool GetBool(const Animator& animator) {
        const int i = PlaceIn(animator);
        return i >= 0 ? animator.GetBool(i) : animator.GetBool(name_);
    }

private:
    int PlaceIn(const Animator& animator) {
        if (&animator != animator_ || animator.controllerChanges() != changes_) {
            animator_ = &animator;
            changes_ = animator.controllerChanges();
            place_ = animator.ParameterIndex(name_);
        }
        return place_;
    }
    std::string name_;
    const Animator* animator_ = nullptr;  // the one place_ was found in, at changes_
    std::uint32_t changes_ = 0;
    int place_ = -1;
};

}  // namespace Korvane::Engine
