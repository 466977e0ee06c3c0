/*
 * Keeps enabled renderers in their peer's mesh list and computes the world-space box around a mesh
 * from the local bounds and the object's matrix.
 */
#include "engine/render/MeshRenderer.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderRegistry.h"

namespace Korvane::Engine {

Bounds MeshRenderer::worldBounds() const {
    // Without a mesh the box is a point at the object's position.
    if (!mesh) return {transform().position(), {}};
    const Bounds local = mesh->bounds();
    const Matrix4x4 m = transform().localToWorldMatrix();
    const Vector3 center = m.MultiplyPoint3x4(local.center);
    // Each world extent sums the absolute contributions of the local extents.
    Vector3 extents;
    // A unit box turned 45 degrees about Y gets x extent 0.707 * 0.5 + 0.707 * 0.5, about 0.707.
    // Without the absolute values opposite signs would cancel and the box would be too small.
    for (int row = 0; row < 3; ++row)
        extents[row] = std::fabs(m.At(row, 0)) * local.extents.x + std::fabs(m.At(row, 1)) * local.extents.y +
                       std::fabs(m.At(row, 2)) * local.extents.z;
    return {center, extents};
}

void MeshRenderer::OnEnable() { RenderRegistry::Add(sceneObject().peer().Statics<RenderRegistry>().meshes, this); }
void MeshRenderer::OnDisable() {
    RenderRegistry::Remove(sceneObject().peer().Statics<RenderRegistry>().meshes, this);
}

}  // namespace Korvane::Engine
