#pragma once
// The process-wide runner of routines that outlive scenes and the objects that started them.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Utilities {

class RoutineRunner : public Engine::Component {
public:
    // Starts `routine` on the runner, creating the runner's object on first use.
    static Engine::RoutineHandle RunRoutine(Engine::Routine routine);
    static void StopRoutineOnRunner(Engine::RoutineHandle handle);

    // The runner's object and component of the current peer (null before first use).
    static Engine::SceneObject* go();
    static RoutineRunner* Runner();
};

}  // namespace Korvane::Utilities
