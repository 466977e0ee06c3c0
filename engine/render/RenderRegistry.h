#pragma once
// What the renderer draws for one peer: components add themselves while enabled on an active object.
// peer.Statics<RenderRegistry>(); the order of each list is the order of enabling.
#include <algorithm>
#include <vector>

namespace Korvane::Engine {

class Camera;
class MeshRenderer;
class ParticleSystem;
class LineRenderer;
class Light;

struct RenderRegistry {
    std::vector<Camera*> cameras;
    std::vector<MeshRenderer*> meshes;
    std::vector<ParticleSystem*> particleSystems;
    std::vector<LineRenderer*> lines;
    std::vector<Light*> lights;

    template <class T>
    static void Add(std::vector<T*>& list, T* item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
    template <class T>
    static void Remove(std::vector<T*>& list, T* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) list.erase(it);
    }
};

}  // namespace Korvane::Engine
