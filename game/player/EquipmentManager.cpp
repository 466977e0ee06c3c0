/*
 * Turns a player's saved loadout into three equipment objects and keeps the right one in hand. The
 * local player's request goes through a Cmd call to its UserCode_ body on the server, which checks
 * pace, ids and life before it writes the two synchronised values. Their hooks do the visible
 * work: one loads and builds each slot, the other puts the old item away and shows the new.
 * Loading is asynchronous, so the index can change before an object exists; the load callback
 * therefore compares its slot with the current index.
 */
#include "game/player/EquipmentManager.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/util/SceneUtilities.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkWriter.h"

namespace Korvane::Tessary {

namespace {
bool ValidSlot(int index) { return index >= 0 && index < EquipmentManager::SlotCount; }

using Netcode::Channel;
using Netcode::Remote;
using Netcode::RemoteCallKind;
// Each call object ties a Cmd method to the UserCode_ body that handles it, so the arguments given
// to Send must match that body's parameters.
const Remote<&EquipmentManager::UserCode_CmdEquip> CmdEquipCall{"EquipmentManager.CmdEquip", RemoteCallKind::Command,
                                                                Channel::Reliable};
const Remote<&EquipmentManager::UserCode_CmdMainSecondarySwitch> CmdMainSecondarySwitchCall{
    "EquipmentManager.CmdMainSecondarySwitch", RemoteCallKind::Command, Channel::Reliable};
const Remote<&EquipmentManager::UserCode_CmdSwitchToThird> CmdSwitchToThirdCall{
    "EquipmentManager.CmdSwitchToThird", RemoteCallKind::Command, Channel::Reliable};
}  // namespace

void EquipmentManager::CmdEquip(const EquipmentsInfo& info) { CmdEquipCall.Send(this, info); }
void EquipmentManager::CmdMainSecondarySwitch() { CmdMainSecondarySwitchCall.Send(this); }
void EquipmentManager::CmdSwitchToThird() { CmdSwitchToThirdCall.Send(this); }

// The order of the checks matters. The budget is charged first, so refused requests use it up too.
// The life is marked only after the ids pass, so a request with an unknown id does not spend that
// life's loadout.
void EquipmentManager::UserCode_CmdEquip(EquipmentsInfo info) {
    if (!loadoutBudget.Take(Now())) return RefuseRequest("loadout changes faster than by hand");
    if (!KnowsAll(info)) {
        ++unknownIdRefusals_;
        return RefuseRequest("unknown equipment id in " + Netcode::Printable(info.ToString().substr(0, 120)));
    }
    // Looked up here as well, so the command does not depend on Start having run.
    if (!_player) _player = sceneObject().GetComponent<BaseNetworkPlayer>();
    const std::uint32_t life = _player ? _player->serverDeathCount() : 0;
    // loadoutLife_ starts empty, which equals no count, so the first request passes with 0 deaths.
    // A second at 0 is refused; after one death the count is 1 and a new loadout is taken.
    if (loadoutLife_ == life) return RefuseRequest("a second loadout in one life");
    loadoutLife_ = life;
    ServerSetEquipment(info);
}

void EquipmentManager::UserCode_CmdMainSecondarySwitch() {
    if (!switchBudget.Take(Now())) return RefuseRequest("switches faster than by hand");
    ServerMainSecondarySwitch();
}

void EquipmentManager::UserCode_CmdSwitchToThird() {
    if (!switchBudget.Take(Now())) return RefuseRequest("switches faster than by hand");
    ServerSwitchToThird();
}

double EquipmentManager::Now() const { return sceneObject().peer().time().unscaledTime; }

// Without a database a non-empty id fails, while a set of three empty ids still passes.
bool EquipmentManager::KnowsAll(const EquipmentsInfo& info) const {
    for (const std::string* id : {&info.PrimaryWeaponId, &info.SecondaryWeaponId, &info.ThirdWeaponId})
        if (!id->empty() && !(equipmentDatabase && equipmentDatabase->GetEquipmentConfig(*id))) return false;
    return true;
}

// The count rises before the throttle, so a logged total includes the silent refusals. Refusals at
// 10.0, 10.4 and 11.0 seconds log twice, with totals 1 and 3.
void EquipmentManager::RefuseRequest(const std::string& what) {
    ++refusedRequests_;
    const double now = Now();
    if (now - lastRefusalLog_ < 1) return;
    lastRefusalLog_ = now;
    Engine::Log::Warning(sceneObject().name() + " - equipment request refused: " + what + " (" +
                         std::to_string(refusedRequests_) + " refused)");
}

Engine::SceneObject* EquipmentManager::CurrentHoldingEquipment() const {
    const int index = CurrentHoldingIndex.value();
    // An index outside 0 to 2 means empty hands here, not a read past the array.
    return ValidSlot(index) ? Equipped[static_cast<std::size_t>(index)].get() : nullptr;
}

// Null both for an empty slot and for an object that carries no IEquipable.
IEquipable* EquipmentManager::CurrentHoldingEquipable() const {
    Engine::SceneObject* held = CurrentHoldingEquipment();
    return held ? held->GetComponent<IEquipable>() : nullptr;
}

// Fills in only what is still unset, so a database or root assigned earlier is kept.
void EquipmentManager::Awake() {
    if (!equipmentDatabase) equipmentDatabase = WeaponDatabase::EquipmentDatabase::Default();
    if (!EquipingRoot) EquipingRoot = &transform();
}

void EquipmentManager::Start() {
    _player = sceneObject().GetComponent<BaseNetworkPlayer>();
    if (_player) _player->PlayerStatusChangeEventHandlers.Add(this, &EquipmentManager::OnPlayerStatusChanged);
}

void EquipmentManager::OnDestroy() {
    if (_player) _player->PlayerStatusChangeEventHandlers.Remove(this, &EquipmentManager::OnPlayerStatusChanged);
}

void EquipmentManager::OnStartLocalPlayer() { StartRoutine(RequestLoadout()); }

Engine::Routine EquipmentManager::RequestLoadout() {
    co_await Engine::Wait::Frames(2);
    // The preferences are read after the wait, so a loadout saved during those two frames still
    // counts.
    CmdEquip(ReadSavedLoadout());
}

void EquipmentManager::ServerSetEquipment(const EquipmentsInfo& equipment) {
    if (!Netcode::ServerActiveOrWarn("EquipmentManager.ServerSetEquipment")) return;
    CurrentEquipmentInfo = equipment;
    // A new set starts with the primary in hand. If the index was 0 already, the new primary is
    // held by OnEquipmentLoaded once it is built.
    CurrentHoldingIndex = 0;
}

void EquipmentManager::ServerChangeCurrentHolding(int newCurrentHoldingIndex) {
    if (!Netcode::ServerActiveOrWarn("EquipmentManager.ServerChangeCurrentHolding")) return;
    // Stored as given; the methods that turn the index into an object treat one outside the slots
    // as nothing held.
    CurrentHoldingIndex = newCurrentHoldingIndex;
}

void EquipmentManager::ServerMainSecondarySwitch() {
    if (!Netcode::ServerActiveOrWarn("EquipmentManager.ServerMainSecondarySwitch")) return;
    CurrentHoldingIndex = CurrentHoldingIndex.value() == 0 ? 1 : 0;
}

void EquipmentManager::ServerSwitchToThird() {
    if (!Netcode::ServerActiveOrWarn("EquipmentManager.ServerSwitchToThird")) return;
    CurrentHoldingIndex = 2;
}

EquipmentsInfo EquipmentManager::ReadSavedLoadout() {
    // Each key falls back on its own, so one saved weapon can be combined with two defaults.
    const EquipmentsInfo defaults = EquipmentsInfo::DefaultEquipments();
    auto& prefs = Engine::Peer::Current().Prefs();
    return {prefs.GetString(PrimaryLoadoutKey, defaults.PrimaryWeaponId),
            prefs.GetString(SecondaryLoadoutKey, defaults.SecondaryWeaponId),
            prefs.GetString(ThirdLoadoutKey, defaults.ThirdWeaponId)};
}

// The ids are not compared with the old ones: an unchanged id is loaded again and its object
// replaced by a fresh one.
void EquipmentManager::OnEquipmentInfoUpdated(const EquipmentsInfo& oldEquipment, const EquipmentsInfo& newEquipmentsInfo) {
    Utilities::LogUtilities::Log(sceneObject(), "EquipmentManager.OnEquipmentInfoUpdated. oldEquipment: +" +
                                                   oldEquipment.ToString() + ", newEquipment: " +
                                                   newEquipmentsInfo.ToString());
    UpdateEquipment(0, newEquipmentsInfo.PrimaryWeaponId);
    UpdateEquipment(1, newEquipmentsInfo.SecondaryWeaponId);
    UpdateEquipment(2, newEquipmentsInfo.ThirdWeaponId);
}

void EquipmentManager::UpdateEquipment(int equippingIndex, const std::string& EquipmentID) {
    if (!ValidSlot(equippingIndex)) return;
    auto& slot = Equipped[static_cast<std::size_t>(equippingIndex)];
    if (EquipmentID.empty()) {
        if (slot) Engine::Object::Destroy(slot.get());
        slot = nullptr;
        return;
    }
    std::optional<WeaponDatabase::EquipmentConfig> config =
        equipmentDatabase ? equipmentDatabase->GetEquipmentConfig(EquipmentID) : std::nullopt;
    // Returns before the slot is touched, so an unknown id leaves the present object in place.
    if (!config) {
        Engine::Log::Error(sceneObject().name() + " - UpdateEquipment(). Unable to find equipment from database. ID: " +
                           EquipmentID);
        return;
    }
    // The load can finish after this component is gone, so the callback holds a Ref and tests it
    // instead of capturing `this`. The id is copied because the reference parameter may not
    // outlive the call.
    Engine::Ref<EquipmentManager> self(this);
    config->Main.LoadAsync([self, equippingIndex, id = EquipmentID](std::shared_ptr<Engine::TemplateResource> loaded) {
        if (EquipmentManager* manager = self.get()) manager->OnEquipmentLoaded(equippingIndex, id, std::move(loaded));
    });
}

void EquipmentManager::OnEquipmentLoaded(int equippingIndex, const std::string& id,
                                         std::shared_ptr<Engine::TemplateResource> loaded) {
    if (destroyPending()) return;
    if (!loaded) {
        Engine::Log::Error(sceneObject().name() + " - UpdateEquipment(). Unable to load the equipment template of ID: " + id);
        return;
    }
    // The old object goes only now, when its replacement's template is loaded, so it stays usable
    // meanwhile and survives a failed load. The index needs no check, as UpdateEquipment has made
    // it.
    auto& slot = Equipped[static_cast<std::size_t>(equippingIndex)];
    if (slot) Engine::Object::Destroy(slot.get());
    slot = nullptr;
    Engine::SceneObject* equipment = loaded->Instantiate({}, Engine::Quaternion::identity(), EquipingRoot);
    if (!equipment) return;
    Utilities::TransformUtilities::SetParentAndResetTransform(equipment->transform(), EquipingRoot);
    // Equipment waits inactive until it is held; Hold shows it.
    equipment->SetActive(false);
    // Stored before Initialize and Hold, so code they run that asks for the object in hand can
    // find this one.
    slot = equipment;
    if (IEquipable* equipable = equipment->GetComponent<IEquipable>()) {
        equipable->Initialize(sceneObject());
        // Say the index goes from 0 to 2 while slot 2 is loading: the index hook finds nothing to
        // hold there, and this line holds the item when it arrives.
        if (equippingIndex == CurrentHoldingIndex.value()) equipable->Hold();
    } else {
        Engine::Log::Error(sceneObject().name() + " - UpdateEquipment(). The template of ID " + id +
                           " carries no equipment component.");
    }
}

void EquipmentManager::OnCurrentHoldingUpdated(const std::int32_t& oldCurrentHoldingIndex,
                                               const std::int32_t& newCurrentHoldingIndex) {
    auto equipable = [this](int index) -> IEquipable* {
        if (!ValidSlot(index)) return nullptr;
        Engine::SceneObject* o = Equipped[static_cast<std::size_t>(index)].get();
        return o ? o->GetComponent<IEquipable>() : nullptr;
    };
    // The old item is put away before the new one is shown; a side whose slot is empty or still
    // loading is skipped.
    if (IEquipable* old = equipable(oldCurrentHoldingIndex)) old->UnHold();
    if (IEquipable* now = equipable(newCurrentHoldingIndex)) now->Hold();
}

void EquipmentManager::OnPlayerStatusChanged(PlayerStatus oldStatus, PlayerStatus newStatus) {
    // Only a return from death refills; dying itself changes nothing here.
    if (oldStatus != PlayerStatus::Death || newStatus != PlayerStatus::Live) return;
    for (auto& slot : Equipped)
        if (Engine::SceneObject* o = slot.get())
            if (IEquipable* e = o->GetComponent<IEquipable>()) e->Refill();
}

}  // namespace Korvane::Tessary
