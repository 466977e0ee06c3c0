/*
 * Lets the player step through the items of three slots and stores each owned choice in the
 * key-value store. Start fills the selectors and connects their change handlers; each enabling
 * then waits two frames and LoadSaves sets selectors and previews from the saved loadout. After
 * that a selector change runs its slot's handler, which checks ownership, saves if allowed and
 * refreshes the preview. Primary and secondary share one list, so their common handler also keeps
 * the two from showing the same weapon. Clicking the preview of an item not owned leads to the
 * store question.
 */
#include "game/menu/CustomizeLoadout.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/account/AccountManager.h"
#include "game/menu/CenterPopupManager.h"
#include "game/menu/PrefsKeys.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/EquipmentManager.h"
#include "game/weapons/ItemIcons.h"

namespace Korvane::CustomizeLoadout {

using Account::AccountManager;
using Engine::Log;
using Engine::Ui::HorizontalSelector;

void ItemPreview::UpdateItemPreview(const Engine::Ui::Sprite& image, const std::string& itemID, bool isOwned) {
    // Recorded even when there is no image to draw, because the click handler decides by IsOwned.
    ItemID = itemID;
    IsOwned = isOwned;
    if (ItemImage) {
        ItemImage->sprite = image;
        // Only alpha changes, so an item not owned looks faded while the image keeps its tint.
        ItemImage->color.a = isOwned ? 1.f : 0.5f;
    }
    if (IsLockIcon) IsLockIcon->SetActive(!isOwned);
}

void ItemPreview::OnItemPreviewClicked() {
    Log::Info("OnItemPreviewClicked()");
    if (customizeLoadout) customizeLoadout->OnItemPreviewClicked(*this);
}

// Appends to both vectors without clearing them, so calling it again with the same vectors would
// list each item twice. An entry counts as a weapon when its parameters contain "Gun"; the rest
// are third items.
void CustomizeLoadout::ListsFromCatalogue(std::vector<SelectorItem>& weapons, std::vector<SelectorItem>& thirdItems) {
    for (const auto& e : Tessary::WeaponDatabase::EquipmentDatabase::Default()->equipments) {
        (e.Parameters.contains("Gun") ? weapons : thirdItems).push_back({e.DisplayName, e.ID});
    }
}

void CustomizeLoadout::SetupSelector(HorizontalSelector* selector, const std::vector<SelectorItem>& items) {
    if (!selector) return;
    selector->itemList.clear();
    for (const auto& item : items) selector->CreateNewItem(item.ItemName);
    selector->index = 0;
    selector->UpdateUI();
}

int CustomizeLoadout::FindItemIndex(const std::vector<SelectorItem>& selectorItems, const std::string& itemID) {
    for (std::size_t i = 0; i < selectorItems.size(); ++i) {
        if (selectorItems[i].ItemID == itemID) return static_cast<int>(i);
    }
    // An unknown ID gives the first position, and so does an empty list. The result therefore does
    // not prove a match, and the list must be checked for being empty before it is indexed.
    return 0;
}

void CustomizeLoadout::Start() {
    // The selectors are filled before the handlers are attached, so nothing the filling triggers
    // can save the temporary index 0 as the player's choice.
    SetupSelector(primaryWeaponSelector.get(), PrimaryAndSecondaryWeaponList);
    SetupSelector(secondaryWeaponSelector.get(), PrimaryAndSecondaryWeaponList);
    SetupSelector(thirdWeaponSelector.get(), ThirdWeaponList);
    // The handlers live on the selectors, which are separate components, so they hold a Ref and
    // test it instead of relying on this screen still existing.
    Engine::Ref<CustomizeLoadout> self(this);
    if (primaryWeaponSelector) primaryWeaponSelector->onValueChanged.Add([self](int) {
        if (self) self->OnPrimaryWeaponUpdate();
    });
    if (secondaryWeaponSelector) secondaryWeaponSelector->onValueChanged.Add([self](int) {
        if (self) self->OnSecondaryWeaponUpdate();
    });
    if (thirdWeaponSelector) thirdWeaponSelector->onValueChanged.Add([self](int) {
        if (self) self->OnThirdWeaponUpdate();
    });
    filled_ = true;
}

// Runs on every enabling, not just the first, so the controls return to the saved loadout whenever
// the screen is shown again.
void CustomizeLoadout::OnEnable() { StartRoutine(WaitAndLoadSaves()); }

Engine::Routine CustomizeLoadout::WaitAndLoadSaves() {
    co_await Engine::Wait::Frames(2);  // the selectors are filled first
    LoadSaves();
}

void CustomizeLoadout::LoadSaves() {
    const Tessary::EquipmentsInfo saved = Tessary::EquipmentManager::ReadSavedLoadout();
    // The list and id members are references: `saved` has to stay a local that outlives the loop
    // below.
    struct Slot {
        HorizontalSelector* selector;
        const std::vector<SelectorItem>& list;
        const std::string& id;
        Target target;
    };
    const Slot slots[] = {
        {primaryWeaponSelector.get(), PrimaryAndSecondaryWeaponList, saved.PrimaryWeaponId, Target::PrimaryWeapon},
        {secondaryWeaponSelector.get(), PrimaryAndSecondaryWeaponList, saved.SecondaryWeaponId, Target::SecondaryWeapon},
        {thirdWeaponSelector.get(), ThirdWeaponList, saved.ThirdWeaponId, Target::ThirdWeapon},
    };
    for (const auto& slot : slots) {
        if (slot.selector) {
            slot.selector->index = FindItemIndex(slot.list, slot.id);
            slot.selector->UpdateUI();
        }
        UpdateItemPreview(slot.target, slot.id, AccountManager::CheckItemOwningStatus(slot.id));
    }
    // These are the starting points from which the next change works out its direction; -1 stands
    // for no known position.
    p_prevIndex = primaryWeaponSelector ? primaryWeaponSelector->index : -1;
    s_prevIndex = secondaryWeaponSelector ? secondaryWeaponSelector->index : -1;
}

// Shared by the two weapon slots: `self` is the selector that changed, `other` the one it must
// differ from, and `prevIndex` the changed slot's last position, updated at the end for the next
// call.
void CustomizeLoadout::OnWeaponUpdate(HorizontalSelector* self, HorizontalSelector* other, int& prevIndex,
                                      const char* key, Target target) {
    const int count = static_cast<int>(PrimaryAndSecondaryWeaponList.size());
    if (!self || count == 0) return;
    // With a single weapon there is nothing to move on to, so both slots may then show the same
    // one.
    if (other && self->index == other->index && count > 1) {
        // Skips the taken weapon in the direction of travel. With the other slot at 2, going from
        // 1 to 2 lands on 3, and going from 3 to 2 lands on 1. One step is enough, as only one
        // position is taken.
        const bool forward = prevIndex < self->index || prevIndex == -1;
        self->index += forward ? 1 : -1;
        // The skip wraps at both ends. With four weapons, going from 2 to a taken 3 gives 4 and
        // then 0; going from 1 to a taken 0 gives -1 and then 3.
        if (self->index >= count) self->index = 0;
        if (self->index < 0) self->index = count - 1;
        self->UpdateUI();
    }
    const SelectorItem& item = PrimaryAndSecondaryWeaponList[static_cast<std::size_t>(self->index)];
    const bool owned = AccountManager::CheckItemOwningStatus(item.ItemID);
    // An item not owned is still previewed below, but the stored key keeps its earlier value.
    if (owned) {
        Engine::Peer::Current().Prefs().SetString(key, item.ItemID);
        Engine::Peer::Current().Prefs().Save();
    }
    UpdateItemPreview(target, item.ItemID, owned);
    prevIndex = self->index;
}

void CustomizeLoadout::OnPrimaryWeaponUpdate() {
    OnWeaponUpdate(primaryWeaponSelector.get(), secondaryWeaponSelector.get(), p_prevIndex, PrefsKeys::PrimaryWeapon,
                   Target::PrimaryWeapon);
}

void CustomizeLoadout::OnSecondaryWeaponUpdate() {
    OnWeaponUpdate(secondaryWeaponSelector.get(), primaryWeaponSelector.get(), s_prevIndex, PrefsKeys::SecondaryWeapon,
                   Target::SecondaryWeapon);
}

void CustomizeLoadout::OnThirdWeaponUpdate() {
    if (!thirdWeaponSelector || ThirdWeaponList.empty()) return;
    // The empty check above is needed here as well: an upper bound of -1 would be below the lower
    // one, which std::clamp does not allow. With three items, 5 becomes 2.
    const int i = std::clamp(thirdWeaponSelector->index, 0, static_cast<int>(ThirdWeaponList.size()) - 1);
    const SelectorItem& item = ThirdWeaponList[static_cast<std::size_t>(i)];
    const bool owned = AccountManager::CheckItemOwningStatus(item.ItemID);
    if (owned) {
        Engine::Peer::Current().Prefs().SetString(PrefsKeys::ThirdWeapon, item.ItemID);
        Engine::Peer::Current().Prefs().Save();
    }
    UpdateItemPreview(Target::ThirdWeapon, item.ItemID, owned);
}

void CustomizeLoadout::UpdateItemPreview(Target target, const std::string& itemID, bool isOwned) {
    auto config = Tessary::WeaponDatabase::EquipmentDatabase::Default()->GetEquipmentConfig(itemID);
    // An ID the catalogue does not know leaves the preview untouched, including its recorded item
    // and ownership.
    if (!config) return;
    ItemPreview* preview = target == Target::PrimaryWeapon     ? primaryWeaponPreview.get()
                           : target == Target::SecondaryWeapon ? secondaryWeaponPreview.get()
                                                               : thirdWeaponPreview.get();
    if (preview) preview->UpdateItemPreview(Tessary::ItemIcons::IconFor(itemID), itemID, isOwned);
}

void CustomizeLoadout::OnItemPreviewClicked(ItemPreview& itemPreview) {
    if (itemPreview.IsOwned) return;
    auto* popups = UI::Popup::CenterPopupManager::Singleton();
    if (!popups) return;
    Engine::Ref<CustomizeLoadout> self(this);
    popups->PopupInfoWithTwoButtom("NOT YET OWNED", "Look like you haven't owned this item yet. Open the store page?",
                                   [self] {
                                       // The question may be answered after this screen is gone,
                                       // and OpenStorePage may never have been assigned; an empty
                                       // function would throw when called.
                                       if (self && self->OpenStorePage) self->OpenStorePage();
                                   });
}

}  // namespace Korvane::CustomizeLoadout
