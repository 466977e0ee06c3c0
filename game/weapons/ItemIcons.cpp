#include "game/weapons/ItemIcons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "engine/core/Layers.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/EquipmentManager.h"
#include "game/weapons/WeaponModels.h"

namespace Korvane::Tessary {

using namespace Engine;

namespace {

struct IconState {
    std::map<std::string, Ui::Sprite> icons;
    Ref<SceneObject> studio;
    int slots = 0;
};

// Lets the camera draw one frame, then puts the model and camera away; the texture keeps the picture.
class IconShot final : public Component {
public:
    void Update() override {
        if (++frames_ < 2) return;
        Object::Destroy(&sceneObject());
    }

private:
    int frames_ = 0;
};

void SetLayerTree(SceneObject& root, int layer) {
    root.SetLayer(layer);
    for (Transform* child : root.transform().children()) SetLayerTree(child->sceneObject(), layer);
}

}  // namespace

Ui::Sprite ItemIcons::IconFor(const std::string& itemId) {
    IconState& state = Peer::Current().Statics<IconState>();
    if (auto it = state.icons.find(itemId); it != state.icons.end()) return it->second;
    if (!state.studio) {
        SceneObject* studio = SceneObject::Create("ItemIconStudio");
        DontDestroyOnLoad(studio);
        state.studio = studio;
        if (LayerMask::LayerToName(IconLayer).empty()) LayerMask::Define(IconLayer, "ItemIcon");
    }
    // Each icon gets its own spot far below the world, 50 m from the next.
    SceneObject* shot = SceneObject::Create("Icon " + itemId, &state.studio->transform());
    shot->transform().SetPosition({0, -5000, 50.f * static_cast<float>(state.slots++)});
    WeaponModel model = BuildWeaponModel(itemId, &shot->transform());
    SetLayerTree(*shot, IconLayer);

    // Seen from the right, a little from above and behind, barrel pointing right; framed on the model's
    // bounds as the camera sees them, with a margin.
    Bounds bounds{};
    if (auto* renderer = model.root->GetComponentInChildren<MeshRenderer>(); renderer && renderer->mesh) bounds = renderer->mesh->bounds();
    const Vector3 centre = shot->transform().position() + bounds.center;
    const Vector3 view = Vector3{-1, -0.35f, 0.3f}.normalized();
    const Quaternion rotation = Quaternion::LookRotation(view);
    const Vector3 right = rotation * Vector3::right(), up = rotation * Vector3::up();
    float halfWidth = 0, halfHeight = 0;
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 e{corner & 1 ? bounds.extents.x : -bounds.extents.x, corner & 2 ? bounds.extents.y : -bounds.extents.y,
                  corner & 4 ? bounds.extents.z : -bounds.extents.z};
        halfWidth = std::max(halfWidth, std::abs(Vector3::Dot(e, right)));
        halfHeight = std::max(halfHeight, std::abs(Vector3::Dot(e, up)));
    }
    const float aspect = static_cast<float>(Width) / Height;
    SceneObject* cameraObject = SceneObject::Create("Camera", &shot->transform());
    cameraObject->SetLayer(IconLayer);
    cameraObject->transform().SetPosition(centre - view * 2);
    cameraObject->transform().SetRotation(rotation);
    Camera* camera = cameraObject->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = std::max(halfHeight, halfWidth / aspect) * 1.12f + 0.01f;
    camera->nearClipPlane = 0.5f;
    camera->farClipPlane = 4;
    camera->cullingMask = 1u << IconLayer;
    camera->backgroundColor = {0, 0, 0, 0};
    camera->depth = -1000;
    auto texture = std::make_shared<RenderTexture>(Width, Height);
    camera->targetTexture = texture;
    shot->AddComponent<IconShot>();

    // Named by the catalogue's icon path, so the picture can be told apart from the item by name.
    auto config = WeaponDatabase::EquipmentDatabase::Default()->GetEquipmentConfig(itemId);
    Ui::Sprite sprite = Ui::Sprite::FromTexture(texture, config && !config->Icon.empty() ? config->Icon : "icon:" + itemId);
    state.icons.emplace(itemId, sprite);
    return sprite;
}

Ui::Sprite ItemIcons::LoadoutThirdItemIcon() {
    return IconFor(EquipmentManager::ReadSavedLoadout().ThirdWeaponId);
}

void ItemIcons::RenderAll() {
    for (const auto& config : WeaponDatabase::EquipmentDatabase::Default()->equipments) IconFor(config.ID);
}

}  // namespace Korvane::Tessary
