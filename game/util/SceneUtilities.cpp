/*
 * Gathers stateless helpers for layers, transforms, logging and visibility. The two layer setters
 * walk the hierarchy recursively, parent before children, and the camera form of IsVisibleFrom()
 * reduces to the matrix form.
 */
#include "game/util/SceneUtilities.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"

namespace Korvane::Utilities {

void LayerUtilities::ChangeLayerIncludingAllChildren(Engine::Transform& target, std::string_view LayerName) {
    int layer = Engine::LayerMask::NameToLayer(LayerName);
    // An unknown name is caught at the top object, before any layer has changed, so the error is
    // logged once and the tree isn't left half changed.
    if (layer < 0) {
        Engine::Log::Error("LayerUtilities.ChangeLayerIncludingAllChildren: no layer named '" + std::string(LayerName) + "'.");
        return;
    }
    target.sceneObject().SetLayer(layer);
    // Each level looks the name up again; SetLayerIncludingAllChildren() takes the number and
    // avoids that.
    for (Engine::Transform* child : target.children()) ChangeLayerIncludingAllChildren(*child, LayerName);
}

void LayerUtilities::SetLayerIncludingAllChildren(Engine::Transform& target, int layer) {
    if (layer < 0) return;
    target.sceneObject().SetLayer(layer);
    for (Engine::Transform* child : target.children()) SetLayerIncludingAllChildren(*child, layer);
}

std::uint32_t LayerUtilities::EveryLayerBut(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = ~0u;
    for (std::string_view name : names) {
        const int layer = Engine::LayerMask::NameToLayer(name);
        // Clears one bit for each name: excluding layer 8 turns 0xFFFFFFFF into 0xFFFFFEFF. The
        // shift is defined only for layer numbers below 32. With no names the mask keeps every
        // layer.
        if (layer >= 0) mask &= ~(1u << layer);
    }
    return mask;
}

void TransformUtilities::ResetLocalTransform(Engine::Transform& tran) {
    tran.SetLocalRotation(Engine::Quaternion::identity());
    tran.SetLocalPosition(Engine::Vector3::zero());
    tran.SetLocalScale(Engine::Vector3::one());
}

void TransformUtilities::SetParentAndResetTransform(Engine::Transform& tran, Engine::Transform* parent) {
    // The parent is set first because the reset works on local values: afterwards the transform
    // sits exactly on its parent, whatever pose it had before. With a null parent it ends at the
    // world origin.
    tran.SetParent(parent);
    ResetLocalTransform(tran);
}

void LogUtilities::Log(const Engine::Object& referredObject, std::string_view text) {
    // The object is passed along as well as named in the text, so the log entry keeps its link to
    // it.
    Engine::Log::Info("[" + referredObject.name() + "] " + std::string(text), &referredObject);
}

void LogUtilities::LogWarning(const Engine::Object& referredObject, std::string_view text) {
    Engine::Log::Warning("[" + referredObject.name() + "] " + std::string(text), &referredObject);
}

bool TransformExtensions::IsVisibleFrom(const Engine::Transform& transform, const Engine::Matrix4x4& viewProjection) {
    return Engine::Frustum::FromViewProjection(viewProjection).IntersectsBox(transform.position(), transform.localScale());
}

}  // namespace Korvane::Utilities

namespace Korvane::Utilities {

bool TransformExtensions::IsVisibleFrom(const Engine::Transform& transform, const Engine::Camera& camera) {
    // The view matrix is on the right because it applies first, taking world space to camera space
    // before projection.
    return IsVisibleFrom(transform, camera.projectionMatrix() * camera.worldToCameraMatrix());
}

}  // namespace Korvane::Utilities
