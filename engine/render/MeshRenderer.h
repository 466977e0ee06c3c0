#pragma once
// Draws a mesh with a material at its object's transform, on its object's render layer.
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace Korvane::Engine {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> mesh_, std::shared_ptr<Material> material_)
        : mesh(std::move(mesh_)), material(std::move(material_)) {}

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;  // none: plain white, lit
    bool castShadows = true;             // into the sun's shadow map, when opaque

    // The mesh's bounds in world space (a box around the transformed bounds).
    Bounds worldBounds() const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Korvane::Engine
