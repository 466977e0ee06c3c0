/*
 * Keeps enabled lights in their peer's registry, so that the lookup can take the front one, or
 * null when the list is empty, without searching the scene.
 */
#include "engine/render/Light.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderRegistry.h"

namespace Korvane::Engine {

Light* Light::main() {
    auto& lights = Peer::Current().Statics<RenderRegistry>().lights;
    return lights.empty() ? nullptr : lights.front();
}

void Light::OnEnable() { RenderRegistry::Add(sceneObject().peer().Statics<RenderRegistry>().lights, this); }
void Light::OnDisable() { RenderRegistry::Remove(sceneObject().peer().Statics<RenderRegistry>().lights, this); }

}  // namespace Korvane::Engine
