#pragma once
// The player's three equipment slots (primary gun, secondary gun, third item). The equipment set and the
// slot in hand are synchronised values; every peer builds the same three objects from the equipment
// database when the set arrives and holds the slot the index names.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/EquipmentsInfo.h"
#include "game/player/IEquipable.h"
#include "game/player/PlayerStatus.h"

namespace Korvane::Tessary {

class EquipmentManager : public Engine::Component {
public:
    static constexpr int SlotCount = 3;
    // Stored loadout keys (written by the loadout screen).
    static constexpr const char* PrimaryLoadoutKey = "Loadout_PrimaryWeapon_v2";
    static constexpr const char* SecondaryLoadoutKey = "Loadout_SecondWeapon_v2";
    static constexpr const char* ThirdLoadoutKey = "Loadout_ThirdWeapon_v2";

    Engine::Transform* EquipingRoot = nullptr;  // parent of the equipment objects; the player when unset
    std::shared_ptr<const WeaponDatabase::EquipmentDatabase> equipmentDatabase;  // the catalogue when unset
    std::array<Engine::Ref<Engine::SceneObject>, SlotCount> Equipped;

    const EquipmentsInfo& CurrentEquipmentInfo() const { return _currentEquipmentInfo; }
    int CurrentHoldingIndex() const { return _currentHoldingIndex; }
    // The object in hand, or null.
    Engine::SceneObject* CurrentHoldingEquipment() const;
    IEquipable* CurrentHoldingEquipable() const;

    // ---- Server side ----
    void ServerSetEquipment(const EquipmentsInfo& equipment);
    void ServerChangeCurrentHolding(int newCurrentHoldingIndex);
    // 0 → 1, anything else → 0 (so from the third item the switch goes to the primary).
    void ServerMainSecondarySwitch();
    void ServerSwitchToThird();

    // The saved loadout, defaults filled in from DefaultEquipments().
    static EquipmentsInfo ReadSavedLoadout();

    // ---- Hooks, on every peer ----
    void OnEquipmentInfoUpdated(const EquipmentsInfo& oldEquipment, const EquipmentsInfo& newEquipmentsInfo);
    void OnCurrentHoldingUpdated(int oldCurrentHoldingIndex, int newCurrentHoldingIndex);
    // Refills every slot when the player comes back to life.
    void OnPlayerStatusChanged(PlayerStatus oldStatus, PlayerStatus newStatus);

    // Builds slot `equippingIndex` from `EquipmentID` (asynchronously); an empty id clears the slot.
    void UpdateEquipment(int equippingIndex, const std::string& EquipmentID, bool autoHold);

    void Awake() override;

protected:
    // Writes of the synchronised values; each runs its hook when the value changes.
    void SetCurrentEquipmentInfo(const EquipmentsInfo& value);
    void SetCurrentHoldingIndex(int value);

private:
    void OnEquipmentLoaded(int equippingIndex, const std::string& id, std::shared_ptr<Engine::TemplateResource> loaded,
                           bool autoHold);

    EquipmentsInfo _currentEquipmentInfo;
    int _currentHoldingIndex = 0;
};

}  // namespace Korvane::Tessary
