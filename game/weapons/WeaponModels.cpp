#include "game/weapons/WeaponModels.h"

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/render/Model.h"

namespace Korvane {

using namespace Engine;

WeaponModel BuildWeaponModel(std::string_view itemId, Transform* parent) {
    WeaponModel model;
    model.root = SceneObject::Create("Model", parent);
    auto models = Model::LoadAsset(std::string(EquipmentModelFile));
    int node = models ? models->Find(itemId) : -1;
    if (models && node < 0) node = models->Find("item.akm");
    Transform* muzzle = nullptr;
    if (node >= 0) {
        SceneObject* body = models->Instantiate(node, &model.root->transform());
        muzzle = body->transform().Find("Muzzle");
    }
    if (!muzzle) muzzle = &SceneObject::Create("Muzzle", &model.root->transform())->transform();
    model.muzzle = muzzle;
    return model;
}

}  // namespace Korvane
