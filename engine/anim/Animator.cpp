/*
 * Runs a layered state machine whose states call pose functions. SetController copies the
 * parameters into values_ and has Resolve turn the names in transitions into indexes held in flat
 * arrays. Game code then writes parameters by name or index, or forces a state with Play and
 * CrossFade. Each frame Update calls Step, which moves every layer's clock, sends the events
 * passed, tests transitions with Holds and switches state through Enter, and only then calls the
 * poses. Without a controller Step does nothing.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Prefetch.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

namespace Korvane::Engine {

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    ++controllerChanges_;
    names_.clear();
    values_.clear();
    layers_.clear();
    resolved_.clear();
    transitions_.clear();
    conditions_.clear();
    if (!controller_) return;
    for (const AnimatorParameter& p : controller_->parameters) {
        names_.push_back(p.name);
        float v = p.defaultValue;
        // Bools and triggers are held as exactly 0 or 1, so a default of 5 becomes 1. A trigger
        // with a non-zero default starts out set.
        if (p.type == AnimatorParameterType::Bool || p.type == AnimatorParameterType::Trigger) v = v != 0 ? 1.f : 0.f;
        if (p.type == AnimatorParameterType::Int) v = std::round(v);
        values_.push_back({p.type, v, 0});
    }
    layers_.resize(controller_->layers.size());
    for (std::size_t i = 0; i < controller_->layers.size(); ++i) {
        const AnimatorLayer& layer = controller_->layers[i];
        // The first layer starts at full weight whatever the controller says; the others take
        // their own weight, held to [0, 1].
        layers_[i].weight = i == 0 ? 1.f : Mathf::Clamp01(layer.weight);
        int start = layer.defaultState.empty() ? 0 : StateIndex(static_cast<int>(i), layer.defaultState);
        // Leaves out an unknown default name (-1) and a layer with no states. The state is set
        // directly rather than through Enter, so its events at time 0 are not sent here.
        if (start >= 0 && start < static_cast<int>(layer.states.size())) layers_[i].state = start;
    }
    // Needs values_ filled first, since Resolve reads parameter types from it. LookUpPlaying in
    // turn needs the arrays that Resolve builds.
    Resolve();
    for (std::size_t i = 0; i < layers_.size(); ++i) LookUpPlaying(i);
}

// Appends to transitions_ and conditions_, which SetController has just emptied. The stored
// indexes are valid for this controller alone and let Step test transitions without comparing
// strings.
void Animator::Resolve() {
    resolved_.resize(controller_->layers.size());
    for (std::size_t li = 0; li < controller_->layers.size(); ++li) {
        const AnimatorLayer& layer = controller_->layers[li];
        ResolvedLayer& r = resolved_[li];
        const int l = static_cast<int>(li);
        auto add = [&](const AnimatorTransition& t, int to) {
            const int firstCondition = static_cast<int>(conditions_.size());
            // An unknown parameter name is stored as -1. Holds then answers false, so the
            // transition never fires.
            for (const AnimatorCondition& c : t.conditions) conditions_.push_back({c.mode, Index(c.parameter), c.threshold});
            transitions_.push_back({to, t.hasExitTime, t.exitTime, t.duration, firstCondition, static_cast<int>(conditions_.size())});
        };
        for (std::size_t si = 0; si < layer.states.size(); ++si) {
            const AnimatorState& state = layer.states[si];
            const int self = static_cast<int>(si);
            const int speed = state.speedParameter.empty() ? -1 : Index(state.speedParameter);
            // Only a float parameter can scale a state's speed. An unknown name or another type
            // gives -1, and the state runs at its own speed.
            const bool isFloat = speed >= 0 && values_[static_cast<std::size_t>(speed)].type == AnimatorParameterType::Float;
            // A state owns the half-open range [firstTransition, endTransition) of transitions_.
            // Any-state transitions are copied into each state's range: with two of them and one
            // transition of its own, state 0 gets [0, 3), and state 1 with none of its own gets
            // [3, 5).
            ResolvedState rs{isFloat ? speed : -1, static_cast<int>(transitions_.size()), 0};
            // Any-state transitions first, then the state's own, each in the order written. States are entered
            // by name, so the one playing is always the first of its name: a transition from a name belongs to
            // that first state. One without conditions or exit time would fire every frame and is left out.
            for (int pass = 0; pass < 2; ++pass)
                for (const AnimatorTransition& t : layer.transitions) {
                    if (pass == 0 ? !t.from.empty() : t.from.empty() || StateIndex(l, t.from) != self) continue;
                    const int to = StateIndex(l, t.to);
                    if (to < 0 || (t.conditions.empty() && !t.hasExitTime)) continue;
                    // Without this, an any-state transition on a bool that stays true would enter
                    // its own target over and over.
                    if (pass == 0 && to == self && !t.canTransitionToSelf) continue;
                    add(t, to);
                }
            rs.endTransition = static_cast<int>(transitions_.size());
            r.states.push_back(rs);
        }
    }
}

// ------------------------------------------------------------------------------------------ parameters

int Animator::Index(std::string_view name) const {
    // Of two parameters with the same name, the first is found and the second can be reached by
    // index only.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

void Animator::Warn(std::string_view name, const char* what) const {
    // Each pair of name and expected kind is logged once per animator, so a wrong name used every
    // frame does not flood the log. SetController leaves this list alone, so a new controller does
    // not bring the warnings back.
    const std::string key = std::string(name) + "/" + what;
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning("Animator on " + sceneObject().name() + ": \"" + std::string(name) + "\" is not " + what, this);
}

Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type) {
    return const_cast<Value*>(static_cast<const Animator*>(this)->Find(name, type));
}

namespace {
constexpr const char* KindOf(AnimatorParameterType type) {
    constexpr const char* kinds[] = {"a float parameter", "an int parameter", "a bool parameter", "a trigger"};
    // Indexed by the enumerator's value, so the strings must stay in the order of
    // AnimatorParameterType.
    return kinds[static_cast<int>(type)];
}
}  // namespace

const Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type) const {
    const int i = Index(name);
    // The type must match exactly: setting an int parameter through SetFloat changes nothing and
    // warns. The callers treat the null result as "do nothing", or read 0 or false.
    if (i < 0 || values_[static_cast<std::size_t>(i)].type != type) {
        Warn(name, KindOf(type));
        return nullptr;
    }
    return &values_[static_cast<std::size_t>(i)];
}

const Animator::Value* Animator::Mismatch(int index, AnimatorParameterType type) const {
    if (index < 0 || index >= static_cast<int>(values_.size())) Warn("#" + std::to_string(index), KindOf(type));
    else Warn(names_[static_cast<std::size_t>(index)], KindOf(type));
    return nullptr;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (Value* v = Find(name, AnimatorParameterType::Float)) {
        v->value = value;
        // Drops the speed left by earlier damped calls, so the next damped one starts from rest at
        // this value.
        v->velocity = 0;
    }
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    Value* v = Find(name, AnimatorParameterType::Float);
    if (!v) return;
    if (dampTime <= 0) {
        v->value = value;
        v->velocity = 0;
        return;
    }
    // The velocity is kept with the parameter from call to call, so damping works when this is
    // called every frame with that frame's time. A negative time counts as 0.
    v->value = Mathf::SmoothDamp(v->value, value, v->velocity, dampTime, std::max(deltaTime, 0.f));
}

float Animator::GetFloat(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Float);
    return v ? v->value : 0.f;
}

void Animator::SetInteger(std::string_view name, int value) {
    // Ints share the float storage, which holds whole numbers exactly up to 16,777,216 either way.
    if (Value* v = Find(name, AnimatorParameterType::Int)) v->value = static_cast<float>(value);
}

int Animator::GetInteger(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Int);
    return v ? static_cast<int>(v->value) : 0;
}

void Animator::SetFloat(int index, float value) {
    if (Value* v = At(index, AnimatorParameterType::Float)) {
        v->value = value;
        v->velocity = 0;
    }
}

void Animator::SetInteger(int index, int value) {
    if (Value* v = At(index, AnimatorParameterType::Int)) v->value = static_cast<float>(value);
}

void Animator::SetBool(int index, bool value) {
    if (Value* v = At(index, AnimatorParameterType::Bool)) v->value = value ? 1.f : 0.f;
}

void Animator::SetTrigger(int index) {
    if (Value* v = At(index, AnimatorParameterType::Trigger)) v->value = 1;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (Value* v = Find(name, AnimatorParameterType::Bool)) v->value = value ? 1.f : 0.f;
}

bool Animator::GetBool(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Bool);
    return v && v->value != 0;
}

void Animator::SetTrigger(std::string_view name) {
    // Stays set until Step takes a transition that has it as a condition, or until ResetTrigger.
    // Setting it twice before that counts once.
    if (Value* v = Find(name, AnimatorParameterType::Trigger)) v->value = 1;
}

void Animator::ResetTrigger(std::string_view name) {
    if (Value* v = Find(name, AnimatorParameterType::Trigger)) v->value = 0;
}

bool Animator::GetTrigger(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Trigger);
    return v && v->value != 0;
}

// --------------------------------------------------------------------------------------------- states

int Animator::StateIndex(int layer, std::string_view name) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size())) return -1;
    const auto& states = controller_->layers[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

float Animator::StateSpeed(const AnimatorState& s, int speedParameter) const {
    float k = s.speed;
    if (speedParameter >= 0) k *= values_[static_cast<std::size_t>(speedParameter)].value;
    // Never negative, so a state can stop but not run backwards: speed 1.5 with a parameter of 2
    // gives 3, with a parameter of -1 it gives 0.
    return std::max(k, 0.f);
}

// Copies what Step needs of the playing states into the layer. It must run after every change of
// state or next, or Step would go on testing the old state's transitions.
void Animator::LookUpPlaying(std::size_t layer) {
    LayerState& L = layers_[layer];
    const ResolvedLayer& r = resolved_[layer];
    if (L.state >= 0) {
        const ResolvedState& rs = r.states[static_cast<std::size_t>(L.state)];
        L.speedParameter = rs.speedParameter;
        L.firstTransition = rs.firstTransition;
        L.endTransition = rs.endTransition;
    }
    if (L.next >= 0) L.nextSpeedParameter = r.states[static_cast<std::size_t>(L.next)].speedParameter;
}

namespace {
float NormalizedTime(const AnimatorState& s, float seconds) {
    // The floor on the length avoids a division by zero. Five seconds into a 2 s state gives 2.5
    // when it loops and 1 when it does not.
    const float normalized = seconds / std::max(s.length, 1e-4f);
    return s.loop ? normalized : std::min(normalized, 1.f);
}
}  // namespace

AnimatorStateInfo Animator::Info(const AnimatorState& s, float seconds) const {
    AnimatorStateInfo info;
    info.name = s.name;
    info.length = std::max(s.length, 1e-4f);
    info.loop = s.loop;
    info.normalizedTime = NormalizedTime(s, seconds);
    return info;
}

// Sends the events in the interval (fromSeconds, toSeconds]. The open start keeps an event on a
// frame boundary from being sent twice. For a 2 s loop with an event at 0.25, going from 1.9 to
// 2.6 covers passes 0 and 1: 0.5 is already behind, 2.5 is sent.
void Animator::FireEvents(const AnimatorState& s, float fromSeconds, float toSeconds) {
    if (s.events.empty() || toSeconds <= fromSeconds) return;
    const float length = std::max(s.length, 1e-4f);
    // Ends a non-looping state's clock at its length for this test, so an event at 1 is sent once,
    // when the end is reached.
    if (!s.loop) toSeconds = std::min(toSeconds, length);
    const int first = s.loop ? static_cast<int>(std::floor(fromSeconds / length)) : 0;
    const int last = s.loop ? static_cast<int>(std::floor(toSeconds / length)) : 0;
    for (int pass = first; pass <= last; ++pass)
        for (const AnimatorStateEvent& e : s.events) {
            const float at = (static_cast<float>(pass) + Mathf::Clamp01(e.normalizedTime)) * length;
            if (at > fromSeconds && at <= toSeconds) sceneObject().SendMessage(e.message, e.argument);
        }
}

void Animator::Enter(int layer, int state, float normalizedTime, float fadeDuration) {
    LayerState& L = layers_[static_cast<std::size_t>(layer)];
    const AnimatorState& s = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    // The start is given as a fraction of the state: 0.5 in a 2 s state starts 1 s in.
    const float start = std::max(normalizedTime, 0.f) * std::max(s.length, 1e-4f);
    // A fade needs a state to fade from; otherwise the layer switches at once and drops any fade
    // under way. A new fade during another replaces the incoming state and keeps the outgoing one.
    if (fadeDuration > 0 && L.state >= 0) {
        L.next = state;
        L.nextTime = start;
        L.fade = 0;
        L.fadeDuration = fadeDuration;
    } else {
        L.state = state;
        L.time = start;
        L.next = -1;
    }
    LookUpPlaying(static_cast<std::size_t>(layer));
    // FireEvents leaves out the start of its interval, so events at time 0 have to be sent here.
    if (start == 0)
        for (const AnimatorStateEvent& e : s.events)
            if (e.normalizedTime <= 0) sceneObject().SendMessage(e.message, e.argument);
}

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
    const int index = StateIndex(layer, state);
    if (index < 0) {
        Log::Warning("Animator on " + sceneObject().name() + " has no state \"" + std::string(state) + "\" on layer " +
                         std::to_string(layer),
                     this);
        return false;
    }
    Enter(layer, index, normalizedTime, 0);
    return true;
}

bool Animator::CrossFade(std::string_view state, float duration, int layer) {
    const int index = StateIndex(layer, state);
    if (index < 0) return Play(state, layer);  // warns
    Enter(layer, index, 0, duration);
    return true;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount() || layers_[static_cast<std::size_t>(layer)].state < 0) return {};
    const LayerState& L = layers_[static_cast<std::size_t>(layer)];
    // During a cross-fade this is still the outgoing state; the incoming one is reported once the
    // fade is over.
    return Info(controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(L.state)], L.time);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[static_cast<std::size_t>(layer)].weight : 0.f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer >= 0 && layer < layerCount()) layers_[static_cast<std::size_t>(layer)].weight = Mathf::Clamp01(weight);
}

bool Animator::Holds(const ResolvedCondition& c) const {
    // An unknown parameter fails every mode, IfNot and NotEqual included.
    if (c.parameter < 0) return false;
    const Value& v = values_[static_cast<std::size_t>(c.parameter)];
    switch (c.mode) {
        case AnimatorConditionMode::If: return v.value != 0;
        case AnimatorConditionMode::IfNot: return v.value == 0;
        case AnimatorConditionMode::Greater: return v.value > c.threshold;
        case AnimatorConditionMode::Less: return v.value < c.threshold;
        // Both sides are rounded, so a float of 2.4 equals a threshold of 2.
        case AnimatorConditionMode::Equals: return std::lround(v.value) == std::lround(c.threshold);
        case AnimatorConditionMode::NotEqual: return std::lround(v.value) != std::lround(c.threshold);
    }
    return false;
}

// ----------------------------------------------------------------------------------------------- step

void Animator::Step(float dt) {
    if (!controller_) return;
    dt = std::max(dt, 0.f) * std::max(speed, 0.f);
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        const AnimatorLayer& def = controller_->layers[li];
        if (layers_[li].state < 0) continue;
        {
            LayerState& L = layers_[li];
            const AnimatorState& cur = def.states[static_cast<std::size_t>(L.state)];
            const float before = L.time;
            L.time += dt * StateSpeed(cur, L.speedParameter);
            // A message can call Play or CrossFade on this animator, so the layer is read afresh
            // after this block.
            FireEvents(cur, before, L.time);
        }
        if (layers_[li].next >= 0) {
            LayerState& L = layers_[li];
            const AnimatorState& nxt = def.states[static_cast<std::size_t>(L.next)];
            const float before = L.nextTime;
            L.nextTime += dt * StateSpeed(nxt, L.nextSpeedParameter);
            FireEvents(nxt, before, L.nextTime);
            // The fade follows the animator's speed but not the speed of either state.
            L.fade += dt;
            if (L.fade >= L.fadeDuration) {
                L.state = L.next;
                // The incoming state keeps the time it gathered during the fade instead of
                // starting again.
                L.time = L.nextTime;
                L.next = -1;
                LookUpPlaying(li);
            }
            // No transition is tested while a fade runs, nor in the step that ends it.
            continue;
        }
        // The state's transitions in turn (any-state ones first): the first whose conditions hold fires.
        const LayerState& L = layers_[li];
        if (L.firstTransition == L.endTransition) continue;
        const float normalized = NormalizedTime(def.states[static_cast<std::size_t>(L.state)], L.time);
        for (int k = L.firstTransition, last = L.endTransition; k < last; ++k) {
            const ResolvedTransition& t = transitions_[static_cast<std::size_t>(k)];
            // A looping state's normalized time grows past 1, so an exit time of 0.9 holds from
            // 90% of the first pass onwards, not just near the end of each pass.
            if (t.hasExitTime && normalized < t.exitTime) continue;
            const auto first = conditions_.begin() + t.firstCondition, end = conditions_.begin() + t.endCondition;
            if (!std::all_of(first, end, [&](const ResolvedCondition& c) { return Holds(c); })) continue;
            // Only the transition that fires uses up its triggers; a failed one leaves them set.
            // Parameters are shared by the layers, so a later layer no longer sees a trigger used
            // here. Clearing comes before Enter, so a trigger set again by an entry event
            // survives.
            for (auto c = first; c != end; ++c) {
                Value& v = values_[static_cast<std::size_t>(c->parameter)];
                if (v.type == AnimatorParameterType::Trigger) v.value = 0;
            }
            Enter(static_cast<int>(li), t.to, 0, t.duration);
            break;
        }
    }
    // Poses: the current state, or both sides of a cross-fade by its progress.
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        // A copy, so a pose function that changes this animator's state does not alter the blend
        // halfway through.
        const LayerState L = layers_[li];
        if (L.state < 0) continue;
        const AnimatorLayer& def = controller_->layers[li];
        const AnimatorState& cur = def.states[static_cast<std::size_t>(L.state)];
        // At 0.1 s into a 0.4 s fade the blend is 0.25: the outgoing pose gets 0.75 of the layer's
        // weight and the incoming one 0.25.
        const float blend = L.next >= 0 ? Mathf::Clamp01(L.fade / std::max(L.fadeDuration, 1e-6f)) : 0.f;
        if (cur.pose) cur.pose(*this, Info(cur, L.time), L.weight * (1 - blend));
        if (L.next >= 0) {
            const AnimatorState& nxt = def.states[static_cast<std::size_t>(L.next)];
            if (nxt.pose) nxt.pose(*this, Info(nxt, L.nextTime), L.weight * blend);
        }
    }
}

void Animator::OnEnable() { sceneObject().peer().Statics<EnabledChain<Animator>>().Join(*this, &Animator::enabled_); }

// Keeps Update from reaching a disabled animator through next().
void Animator::OnDisable() { sceneObject().peer().Statics<EnabledChain<Animator>>().Leave(*this, &Animator::enabled_); }

void Animator::PrefetchLines() const {
    // Covers the members from speed through enabled_, so it depends on their declaration order.
    // One that Step reads should lie between them to be fetched early.
    PrefetchBytes(&speed, &enabled_ + 1);
}

void Animator::PrefetchStep() const {
    // What a step reads of its own lies in four places besides the animator.
    __builtin_prefetch(layers_.data());
    __builtin_prefetch(transitions_.data());
    __builtin_prefetch(conditions_.data());
    __builtin_prefetch(values_.data());
}

void Animator::Update() {
    // Prefetching runs in two stages, because PrefetchStep must read the vectors' pointers from
    // the animator itself. While A updates, B's arrays and C's own members are fetched; when B
    // updates, C's pointers are already at hand. These are hints only: another update order costs
    // time, not correctness.
    if (Animator* next = enabled_.next()) {
        next->PrefetchStep();
        if (Animator* afterNext = next->enabled_.next()) afterNext->PrefetchLines();
    }
    Step(Time::deltaTime());
}

}  // namespace Korvane::Engine
