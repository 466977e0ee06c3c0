#pragma once
// What an Animator runs: its parameters and, per layer, a small graph of named states joined by
// transitions on parameters and triggers. States drive procedural poses: each has a pose function called
// every frame with its normalized time and blend weight.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Korvane::Engine {

class Animator;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;  // bools and triggers: non-zero is set
};

enum class AnimatorConditionMode {
    If,       // bool or trigger set
    IfNot,    // bool clear
    Greater,  // float or int above the threshold
    Less,
    Equals,   // int equal to the threshold
    NotEqual,
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string from;  // empty: from any state (checked before the current state's own transitions)
    std::string to;
    std::vector<AnimatorCondition> conditions;  // all must hold; a trigger used here is consumed
    bool hasExitTime = false;  // also waits until the current state reaches exitTime
    float exitTime = 1;        // normalized time of the current state, >= 0
    float duration = 0.1f;     // seconds of cross-fade, >= 0
    bool canTransitionToSelf = false;  // any-state transitions only
};

// Where a playing state is, as handed to its pose function.
struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // 0 at the start; loops count up past 1
    float length = 1;          // seconds of one pass
    bool loop = true;
    bool IsName(const std::string& n) const { return name == n; }
};

struct AnimatorStateEvent {
    float normalizedTime = 0;  // within one pass, [0, 1]; 0 fires on entering the state
    std::string message;       // sent with SendMessage to the animated object
    std::any argument;         // handed with the message (an AEEvent's clip id); empty: none
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds of one pass, > 0
    bool loop = true;
    float speed = 1;
    std::string speedParameter;  // optional float parameter multiplying speed
    std::vector<AnimatorStateEvent> events;
    // Poses the model; weight in [0, 1] (1 outside a cross-fade), already scaled by the layer weight.
    std::function<void(Animator&, const AnimatorStateInfo&, float weight)> pose;
};

struct AnimatorLayer {
    std::string name = "Base Layer";
    float weight = 1;  // [0, 1]
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorController {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
};

}  // namespace Korvane::Engine
