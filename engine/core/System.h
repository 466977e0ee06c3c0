#pragma once
// A system is a per-peer service the frame loop calls at fixed points: physics in FixedStep, input and
// network receive in PreUpdate, network send in LateUpdate, drawing in Render.
namespace Korvane::Engine {

class System {
public:
    virtual ~System() = default;
    virtual void FixedStep(float /*dt*/) {}
    virtual void PreUpdate() {}
    virtual void LateUpdate() {}
    virtual void Render() {}
    virtual void EndOfFrame() {}
    // The current scene's non-persistent objects are about to be destroyed.
    virtual void OnSceneUnloading() {}
    // A scene has been built.
    virtual void OnSceneLoaded() {}
};

}  // namespace Korvane::Engine
