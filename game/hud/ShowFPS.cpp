#include "game/hud/ShowFPS.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane {

namespace {
struct ShowFPSState {
    ShowFPS* singleton = nullptr;
    bool shown = false;  // what the settings asked for before the counter existed
};
ShowFPSState& State() { return Engine::Peer::Current().Statics<ShowFPSState>(); }
}  // namespace

ShowFPS* ShowFPS::Singleton() { return State().singleton; }

void ShowFPS::Switch(bool isOn) {
    State().shown = isOn;
    if (ShowFPS* counter = State().singleton) counter->sceneObject().SetActive(isOn);
}

int ShowFPS::ShownRate(float smoothedDeltaTime) {
    if (!(smoothedDeltaTime > 0)) return 0;
    // The smoothed time approaches a steady frame time from one side and stops a rounding step short of it,
    // so a steady 60 would read 61 when rounded up exactly.
    return static_cast<int>(std::ceil(1.0f / smoothedDeltaTime - 1e-3f));
}

void ShowFPS::Start() {
    ShowFPSState& state = State();
    if (state.singleton && state.singleton != this) {
        Engine::Object::Destroy(&sceneObject());
        return;
    }
    state.singleton = this;
    Engine::DontDestroyOnLoad(&sceneObject());
    sceneObject().SetActive(state.shown);
}

void ShowFPS::Update() {
    deltaTime += (Engine::Peer::Current().time().unscaledDeltaTime - deltaTime) * 0.1f;
    if (fpsText) fpsText->SetText(std::to_string(ShownRate(deltaTime)));
}

void ShowFPS::OnDestroy() {
    if (State().singleton == this) State().singleton = nullptr;
}

}  // namespace Korvane
