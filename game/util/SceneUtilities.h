#pragma once
// Small scene-graph and logging conveniences.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Frustum.h"

namespace Korvane::Engine {
class Camera;
}

namespace Korvane::Utilities {

struct LayerUtilities {
    // Puts `target` and everything below it, inactive objects included, on the named layer.
    static void ChangeLayerIncludingAllChildren(Engine::Transform& target, std::string_view LayerName);
    // The same by number; a negative layer (an undefined name's) leaves everything as it is.
    static void SetLayerIncludingAllChildren(Engine::Transform& target, int layer);
    // A culling or query mask of every layer except the named ones (names not defined are skipped).
    static std::uint32_t EveryLayerBut(std::initializer_list<std::string_view> names);
};

struct TransformUtilities {
    static void ResetLocalTransform(Engine::Transform& tran);
    static void SetParentAndResetTransform(Engine::Transform& tran, Engine::Transform* parent);
};

struct LogUtilities {
    // "[" + the object's name + "] " + text
    static void Log(const Engine::Object& referredObject, std::string_view text);
    static void LogWarning(const Engine::Object& referredObject, std::string_view text);
};

struct TransformExtensions {
    // Whether an axis-aligned box at the transform's world position, sized by its local scale, is at
    // least partly inside the frustum of `viewProjection`.
    static bool IsVisibleFrom(const Engine::Transform& transform, const Engine::Matrix4x4& viewProjection);
    static bool IsVisibleFrom(const Engine::Transform& transform, const Engine::Camera& camera);
};

}  // namespace Korvane::Utilities
