/*
 * On start, asks the navigation system of the object's own peer for a mesh; a failure is logged
 * and left in built, and the scene carries on.
 */
#include "game/content/SceneNavMesh.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavigationSystem.h"

namespace Korvane::Content {

void SceneNavMesh::Start() {
    Engine::NavigationSystem& navigation = Engine::NavigationSystem::Of(sceneObject().peer());
    built = navigation.BuildFromScene(Engine::NavMeshBuildSettings{}, Engine::NavigationSystem::CacheFileFor(cacheName));
    if (!built) Engine::Log::Error(cacheName + ": no navigation mesh; its agents stand still", this);
}

}  // namespace Korvane::Content
