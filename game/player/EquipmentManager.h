#pragma once
// The player's three equipment slots (primary gun, secondary gun, third item). The equipment set and the
// slot in hand are synchronised values; every peer builds the same three objects from the equipment
// database when the set arrives and holds the slot the index names.
//
// Synchronised, in order (dirty bits 1, 2): CurrentEquipmentInfo (three strings) | CurrentHoldingIndex int32.
// Commands (owner only, reliable): CmdEquip(EquipmentsInfo) | CmdMainSecondarySwitch() | CmdSwitchToThird().
// The server takes them at the pace of a hand on the controls and only with ids the database knows, and
// one loadout a life (a second would hand back the grenades, strikes and rounds already spent); the rest it
// refuses and counts.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/EquipmentsInfo.h"
#include "game/player/IEquipable.h"
#include "game/control/IEquipmentSwitchRequests.h"
#include "game/player/PlayerStatus.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/RateBudget.h"

namespace Korvane::Netcode {
// The three ids in slot order, nothing else.
template <>
struct NetTraits<Tessary::EquipmentsInfo> {
    static void Write(NetworkWriter& w, const Tessary::EquipmentsInfo& v) {
        w.WriteString(v.PrimaryWeaponId);
        w.WriteString(v.SecondaryWeaponId);
        w.WriteString(v.ThirdWeaponId);
    }
    static Tessary::EquipmentsInfo Read(NetworkReader& r) {
        Tessary::EquipmentsInfo v;
        v.PrimaryWeaponId = r.ReadString();
        v.SecondaryWeaponId = r.ReadString();
        v.ThirdWeaponId = r.ReadString();
        return v;
    }
};
}  // namespace Korvane::Netcode

namespace Korvane::Tessary {

class BaseNetworkPlayer;

class EquipmentManager : public Netcode::NetworkBehaviour, public Control::IEquipmentSwitchRequests {
public:
    static constexpr int SlotCount = 3;
    // Stored loadout keys (written by the loadout screen).
    static constexpr const char* PrimaryLoadoutKey = "Loadout_PrimaryWeapon_v2";
    static constexpr const char* SecondaryLoadoutKey = "Loadout_SecondWeapon_v2";
    static constexpr const char* ThirdLoadoutKey = "Loadout_ThirdWeapon_v2";

    Engine::Transform* EquipingRoot = nullptr;  // parent of the equipment objects; the player when unset
    std::shared_ptr<const WeaponDatabase::EquipmentDatabase> equipmentDatabase;  // the catalogue when unset
    std::array<Engine::Ref<Engine::SceneObject>, SlotCount> Equipped;

    // Server side: loadout changes (per second, burst) and slot switches a player makes by hand.
    Netcode::RateBudget loadoutBudget{1, 3};
    Netcode::RateBudget switchBudget{8, 8};

    Netcode::SyncVar<EquipmentsInfo> CurrentEquipmentInfo{this, EquipmentsInfo(), &EquipmentManager::OnEquipmentInfoUpdated};
    Netcode::SyncVar<std::int32_t> CurrentHoldingIndex{this, 0, &EquipmentManager::OnCurrentHoldingUpdated};
    // The object in hand, or null.
    Engine::SceneObject* CurrentHoldingEquipment() const;
    IEquipable* CurrentHoldingEquipable() const;

    // ---- Commands ----
    void CmdEquip(const EquipmentsInfo& info);
    void CmdMainSecondarySwitch() override;
    void CmdSwitchToThird() override;
    int CurrentHoldingIndexValue() const override { return CurrentHoldingIndex.value(); }
    void UserCode_CmdEquip(EquipmentsInfo info);
    void UserCode_CmdMainSecondarySwitch();
    void UserCode_CmdSwitchToThird();

    // ---- Server side ----
    void ServerSetEquipment(const EquipmentsInfo& equipment);
    void ServerChangeCurrentHolding(int newCurrentHoldingIndex);
    // 0 → 1, anything else → 0 (so from the third item the switch goes to the primary).
    void ServerMainSecondarySwitch();
    void ServerSwitchToThird();

    // Server side: requests refused for coming too fast or naming unknown equipment.
    std::uint64_t refusedRequestCount() const { return refusedRequests_; }
    std::uint64_t unknownIdRefusalCount() const { return unknownIdRefusals_; }
    // Whether every id of `info` is empty or in the database.
    bool KnowsAll(const EquipmentsInfo& info) const;

    // The saved loadout, defaults filled in from DefaultEquipments().
    static EquipmentsInfo ReadSavedLoadout();

    // ---- Hooks, on every peer ----
    void OnEquipmentInfoUpdated(const EquipmentsInfo& oldEquipment, const EquipmentsInfo& newEquipmentsInfo);
    void OnCurrentHoldingUpdated(const std::int32_t& oldCurrentHoldingIndex, const std::int32_t& newCurrentHoldingIndex);
    // Refills every slot when the player comes back to life.
    void OnPlayerStatusChanged(PlayerStatus oldStatus, PlayerStatus newStatus);

    // Builds slot `equippingIndex` from `EquipmentID` (asynchronously); an empty id clears the slot. The
    // built object holds itself when its slot is the one in hand by the time it is ready, so a slot
    // change that arrives while loading (a joining client's full state) ends with the right item in hand.
    void UpdateEquipment(int equippingIndex, const std::string& EquipmentID);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // Asks the server for the saved loadout two frames after becoming the local player.
    void OnStartLocalPlayer() override;

private:
    Engine::Routine RequestLoadout();

    void OnEquipmentLoaded(int equippingIndex, const std::string& id, std::shared_ptr<Engine::TemplateResource> loaded);

    // Server side: counts a refused request; logs the first and then at most one a second.
    void RefuseRequest(const std::string& what);
    double Now() const;

    Engine::Ref<BaseNetworkPlayer> _player;  // whose status changes refill the slots
    std::uint64_t refusedRequests_ = 0;
    std::uint64_t unknownIdRefusals_ = 0;
    double lastRefusalLog_ = -1e9;
    // Server side: the death count of the life in which the owner's loadout was last taken.
    std::optional<std::uint32_t> loadoutLife_;
};

}  // namespace Korvane::Tessary
