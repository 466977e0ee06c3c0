/*
 * Runs routines on a single component per peer, kept in that peer's statics. RunRoutine() creates
 * it when there is none, while go() and Runner() only look it up.
 */
#include "game/util/RoutineRunner.h"

#include "engine/core/Peer.h"

namespace Korvane::Utilities {

namespace {
struct RunnerStatics {
    Engine::Ref<Engine::SceneObject> go;
    Engine::Ref<RoutineRunner> runner;
};
RunnerStatics& Statics() { return Engine::Peer::Current().Statics<RunnerStatics>(); }
}  // namespace

Engine::RoutineHandle RoutineRunner::RunRoutine(Engine::Routine routine) {
    RunnerStatics& s = Statics();
    if (!s.runner) {
        Engine::SceneObject* object = Engine::SceneObject::Create("RoutineRunner");
        // Without this, loading another scene would destroy the runner and the routines on it.
        Engine::DontDestroyOnLoad(object);
        s.go = object;
        s.runner = object->AddComponent<RoutineRunner>();
    }
    return s.runner->StartRoutine(std::move(routine));
}

void RoutineRunner::StopRoutineOnRunner(Engine::RoutineHandle handle) {
    // Runner() doesn't create anything, so stopping before the first RunRoutine() does nothing.
    if (RoutineRunner* r = Runner()) r->StopRoutine(handle);
}

Engine::SceneObject* RoutineRunner::go() { return Statics().go.get(); }
RoutineRunner* RoutineRunner::Runner() { return Statics().runner.get(); }

}  // namespace Korvane::Utilities
