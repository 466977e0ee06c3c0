#pragma once
// An equipment object that only shows its model: it follows hold and unhold and ignores the relayed
// actions. The catalogue's entries use it until their own equipment component exists.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "game/player/IEquipable.h"

namespace Korvane::Tessary {

class EquipmentHolder : public Engine::Component, public IEquipable {
public:
    // Where the model sits in front of the camera, units (right, down, forward).
    static const Engine::Vector3 ViewOffset;

    Engine::Ref<Engine::SceneObject> player;
    bool IsHeld = false;
    int RefillCount = 0;

    void Initialize(Engine::SceneObject& owner) override;
    void Hold() override;
    void UnHold() override;
    void Refill() override { ++RefillCount; }

private:
    bool _showsFirstPerson = true;
};

// Registers, for every catalogue entry whose in-match template path has no template yet, a holder
// template under that path. Returns how many it registered.
int RegisterEquipmentHolderTemplates();

}  // namespace Korvane::Tessary
