#include "game/weapons/ItemIcons.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/Layers.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "game/player/EquipmentDatabase.h"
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

    // Seen from the right side, barrel pointing right, framed on the model's bounds with a margin.
    Bounds bounds{};
    if (auto* renderer = model.root->GetComponent<MeshRenderer>(); renderer && renderer->mesh) bounds = renderer->mesh->bounds();
    const Vector3 centre = shot->transform().position() + bounds.center;
    const float aspect = static_cast<float>(Width) / Height;
    const float halfHeight = std::max(bounds.extents.y, bounds.extents.z / aspect) * 1.15f + 0.01f;
    SceneObject* cameraObject = SceneObject::Create("Camera", &shot->transform());
    cameraObject->SetLayer(IconLayer);
    cameraObject->transform().SetPosition(centre + Vector3{2, 0, 0});
    cameraObject->transform().SetRotation(Quaternion::LookRotation({-1, 0, 0}));
    Camera* camera = cameraObject->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = halfHeight;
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

void ItemIcons::RenderAll() {
    for (const auto& config : WeaponDatabase::EquipmentDatabase::Default()->equipments) IconFor(config.ID);
}

}  // namespace Korvane::Tessary
