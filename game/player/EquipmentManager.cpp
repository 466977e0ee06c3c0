#include "game/player/EquipmentManager.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary {

namespace {
bool ValidSlot(int index) { return index >= 0 && index < EquipmentManager::SlotCount; }
}  // namespace

Engine::SceneObject* EquipmentManager::CurrentHoldingEquipment() const {
    return ValidSlot(_currentHoldingIndex) ? Equipped[static_cast<std::size_t>(_currentHoldingIndex)].get() : nullptr;
}

IEquipable* EquipmentManager::CurrentHoldingEquipable() const {
    Engine::SceneObject* held = CurrentHoldingEquipment();
    return held ? held->GetComponent<IEquipable>() : nullptr;
}

void EquipmentManager::Awake() {
    if (!equipmentDatabase) equipmentDatabase = WeaponDatabase::EquipmentDatabase::Default();
    if (!EquipingRoot) EquipingRoot = &transform();
}

void EquipmentManager::ServerSetEquipment(const EquipmentsInfo& equipment) {
    SetCurrentEquipmentInfo(equipment);
    SetCurrentHoldingIndex(0);
}

void EquipmentManager::ServerChangeCurrentHolding(int newCurrentHoldingIndex) { SetCurrentHoldingIndex(newCurrentHoldingIndex); }

void EquipmentManager::ServerMainSecondarySwitch() { SetCurrentHoldingIndex(_currentHoldingIndex == 0 ? 1 : 0); }

void EquipmentManager::ServerSwitchToThird() { SetCurrentHoldingIndex(2); }

EquipmentsInfo EquipmentManager::ReadSavedLoadout() {
    const EquipmentsInfo defaults = EquipmentsInfo::DefaultEquipments();
    auto& prefs = Engine::Peer::Current().Prefs();
    return {prefs.GetString(PrimaryLoadoutKey, defaults.PrimaryWeaponId),
            prefs.GetString(SecondaryLoadoutKey, defaults.SecondaryWeaponId),
            prefs.GetString(ThirdLoadoutKey, defaults.ThirdWeaponId)};
}

void EquipmentManager::SetCurrentEquipmentInfo(const EquipmentsInfo& value) {
    if (value == _currentEquipmentInfo) return;
    EquipmentsInfo old = _currentEquipmentInfo;
    _currentEquipmentInfo = value;
    OnEquipmentInfoUpdated(old, _currentEquipmentInfo);
}

void EquipmentManager::SetCurrentHoldingIndex(int value) {
    if (value == _currentHoldingIndex) return;
    int old = _currentHoldingIndex;
    _currentHoldingIndex = value;
    OnCurrentHoldingUpdated(old, value);
}

void EquipmentManager::OnEquipmentInfoUpdated(const EquipmentsInfo& oldEquipment, const EquipmentsInfo& newEquipmentsInfo) {
    Utilities::LogUtilities::Log(gameObject(), "EquipmentManager.OnEquipmentInfoUpdated. oldEquipment: +" +
                                                   oldEquipment.ToString() + ", newEquipment: " +
                                                   newEquipmentsInfo.ToString());
    UpdateEquipment(0, newEquipmentsInfo.PrimaryWeaponId, true);
    UpdateEquipment(1, newEquipmentsInfo.SecondaryWeaponId, false);
    UpdateEquipment(2, newEquipmentsInfo.ThirdWeaponId, false);
}

void EquipmentManager::UpdateEquipment(int equippingIndex, const std::string& EquipmentID, bool autoHold) {
    if (!ValidSlot(equippingIndex)) return;
    auto& slot = Equipped[static_cast<std::size_t>(equippingIndex)];
    if (EquipmentID.empty()) {
        if (slot) Engine::Object::Destroy(slot.get());
        slot = nullptr;
        return;
    }
    std::optional<WeaponDatabase::EquipmentConfig> config =
        equipmentDatabase ? equipmentDatabase->GetEquipmentConfig(EquipmentID) : std::nullopt;
    if (!config) {
        Engine::Log::Error(gameObject().name() + " - UpdateEquipment(). Unable to find equipment from database. ID: " +
                           EquipmentID);
        return;
    }
    Engine::Ref<EquipmentManager> self(this);
    config->Main.LoadAsync([self, equippingIndex, id = EquipmentID, autoHold](std::shared_ptr<Engine::TemplateResource> loaded) {
        if (EquipmentManager* manager = self.get()) manager->OnEquipmentLoaded(equippingIndex, id, std::move(loaded), autoHold);
    });
}

void EquipmentManager::OnEquipmentLoaded(int equippingIndex, const std::string& id,
                                         std::shared_ptr<Engine::TemplateResource> loaded, bool autoHold) {
    if (destroyPending()) return;
    if (!loaded) {
        Engine::Log::Error(gameObject().name() + " - UpdateEquipment(). Unable to load the equipment template of ID: " + id);
        return;
    }
    auto& slot = Equipped[static_cast<std::size_t>(equippingIndex)];
    if (slot) Engine::Object::Destroy(slot.get());
    slot = nullptr;
    Engine::SceneObject* equipment = loaded->Instantiate({}, Engine::Quaternion::identity(), EquipingRoot);
    if (!equipment) return;
    Utilities::TransformUtilities::SetParentAndResetTransform(equipment->transform(), EquipingRoot);
    slot = equipment;
    if (IEquipable* equipable = equipment->GetComponent<IEquipable>()) {
        equipable->Initialize(gameObject());
        if (autoHold) equipable->Hold();
    } else {
        Engine::Log::Error(gameObject().name() + " - UpdateEquipment(). The template of ID " + id +
                           " carries no equipment component.");
    }
}

void EquipmentManager::OnCurrentHoldingUpdated(int oldCurrentHoldingIndex, int newCurrentHoldingIndex) {
    auto equipable = [this](int index) -> IEquipable* {
        if (!ValidSlot(index)) return nullptr;
        Engine::SceneObject* o = Equipped[static_cast<std::size_t>(index)].get();
        return o ? o->GetComponent<IEquipable>() : nullptr;
    };
    if (IEquipable* old = equipable(oldCurrentHoldingIndex)) old->UnHold();
    if (IEquipable* now = equipable(newCurrentHoldingIndex)) now->Hold();
}

void EquipmentManager::OnPlayerStatusChanged(PlayerStatus oldStatus, PlayerStatus newStatus) {
    if (oldStatus != PlayerStatus::Death || newStatus != PlayerStatus::Live) return;
    for (auto& slot : Equipped)
        if (Engine::SceneObject* o = slot.get())
            if (IEquipable* e = o->GetComponent<IEquipable>()) e->Refill();
}

}  // namespace Korvane::Tessary
