/*
 * Takes the player from the login check to a finished purchase. Store::OnEnable opens the list
 * page at once when signed in, or polls for a login first. The page fetches the catalogue or
 * reuses the copy held in the current peer's statics, builds tiles, and hands a clicked tile's id
 * and price to the detail view, which asks for confirmation before it sends the purchase. Tiles
 * and detail view follow inventory syncs while enabled, and replies from the back-end may outlive
 * the object that asked, so their callbacks work on Refs and copied values.
 */
#include "game/menu/WeaponStore.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "game/account/AccountManager.h"
#include "game/account/AnalyticsManager.h"
#include "game/account/PlayerAccount.h"
#include "game/menu/CenterPopupManager.h"
#include "game/player/EquipmentDatabase.h"
#include "game/weapons/ItemIcons.h"

namespace Korvane::Account {

namespace Api = Backend::Api;
using Engine::Log;
using UI::Popup::CenterPopupManager;

namespace {

// The flag is kept apart from the list so that an empty reply still counts as loaded. Only a
// successful fetch sets it, so after a failure the next InitializeAndShow asks the back-end again.
struct StoreCatalogue {
    bool loaded = false;
    std::vector<Api::StoreItem> items;
};
StoreCatalogue& Catalogue() { return Engine::Peer::Current().Statics<StoreCatalogue>(); }

std::optional<Tessary::WeaponDatabase::EquipmentConfig> Lookup(const std::string& id) {
    return Tessary::WeaponDatabase::EquipmentDatabase::Default()->GetEquipmentConfig(id);
}

// An item with no price in the page's currency yields 0 and is still listed, with "0" on its tile.
std::uint32_t PriceOf(const Api::StoreItem& item) {
    auto it = item.VirtualCurrencyPrices.find(WeaponStorePage::currencyCode);
    return it == item.VirtualCurrencyPrices.end() ? 0 : it->second;
}

// For steps that open a window. The reply callbacks ask for the singleton directly and skip the
// window silently if the scene has none.
CenterPopupManager* Popups() {
    CenterPopupManager* popups = CenterPopupManager::Singleton();
    if (!popups) Log::Warning("Store: no centre window in this scene");
    return popups;
}

}  // namespace

// ---- tile ---------------------------------------------------------------------------------------

void StoreWeaponGrid::InitializeGrid(const std::string& itemName, const Engine::Ui::Sprite& weaponSprite,
                                     std::uint32_t itemPrice, const std::string& itemID,
                                     std::function<void(const std::string&, std::uint32_t)> callBack) {
    if (ItemName) ItemName->SetText(itemName);
    if (ItemImage) ItemImage->sprite = weaponSprite;
    if (Price) Price->SetText(std::to_string(itemPrice));
    ItemID = itemID;
    price = itemPrice;
    OnClickedEvent = std::move(callBack);
    // Must come after ItemID is set, because the check reads that field. A weapon already owned is
    // hidden now instead of at the next sync.
    CheckPlayerOwningStatus(AccountManager::Inventory());
}

// The inventory passed in is not read; ownership is asked by id. The empty-id test covers a sync
// that reaches an enabled tile before InitializeGrid. This only hides: UpdateStorePage builds new,
// active tiles.
void StoreWeaponGrid::CheckPlayerOwningStatus(const std::vector<Api::ItemInstance>&) {
    if (!ItemID.empty() && AccountManager::CheckItemOwningStatus(ItemID)) sceneObject().SetActive(false);
}

void StoreWeaponGrid::OnItemClicked() {
    Log::Info("On Item Clicked");
    if (OnClickedEvent) OnClickedEvent(ItemID, price);
}

void StoreWeaponGrid::OnEnable() {
    // The handler holds a plain this pointer, so it must be removed before the tile goes away; the
    // returned key is what OnDisable needs for that.
    inventoryKey_ = AccountManager::PlayerInventorySyncHandler().EventHandlers.Add(
        [this](const std::vector<Api::ItemInstance>& inventory) { CheckPlayerOwningStatus(inventory); });
    subscribed_ = true;
}

void StoreWeaponGrid::OnDisable() {
    // Without the flag, a disable with no enable before it would try to remove a key that was
    // never handed out.
    if (subscribed_) AccountManager::PlayerInventorySyncHandler().EventHandlers.Remove(inventoryKey_);
    subscribed_ = false;
}

// ---- list ---------------------------------------------------------------------------------------

bool WeaponStorePage::isStoreLoaded() { return Catalogue().loaded; }
const std::vector<Api::StoreItem>& WeaponStorePage::storeItems() { return Catalogue().items; }

void WeaponStorePage::InitializeAndShow() {
    sceneObject().SetActive(true);
    if (!AccountManager::IsLogin()) return;
    if (Catalogue().loaded) {
        UpdateStorePage(Catalogue().items);
    } else {
        LoadStorePage();
    }
}

void WeaponStorePage::LoadStorePage() {
    if (auto* popups = Popups()) popups->PopupLoading("Loading Store", "Loading store contents...");
    // The page can be gone when the reply arrives. The catalogue is stored either way, so the next
    // page to open finds it loaded; only the tile building depends on self.
    Engine::Ref<WeaponStorePage> self(this);
    PlayerAccount::Current().Backend().GetStoreItems(
        storeID,
        [self](const Api::StoreResult& result) {
            Catalogue().items = result.Store;
            Catalogue().loaded = true;
            if (self) self->UpdateStorePage(Catalogue().items);
            if (auto* popups = CenterPopupManager::Singleton()) popups->CloseWindow();
        },
        [](const Api::ErrorReply& e) {
            Log::Error("GetStoreItems() failed: " + e.Report());
            // Both outcomes close the loading window, otherwise it would stay over the screen
            // after a failure.
            if (auto* popups = CenterPopupManager::Singleton()) popups->CloseWindow();
        });
    // Runs once the request is issued and does not depend on its result. Opening the page from the
    // cached catalogue does not pass here.
    AnalyticsManager::LogEvent_ViewItemList();
}

void WeaponStorePage::UpdateStorePage(const std::vector<Api::StoreItem>& items) {
    if (!WeaponGridRoot || !WeaponGridTemplate) return;
    // Old tiles go first, so reopening the page does not list each weapon twice.
    for (Engine::Transform* child : WeaponGridRoot->transform().children()) {
        Engine::Object::Destroy(&child->sceneObject());
    }
    std::string ids;
    Engine::Ref<WeaponStorePage> self(this);
    for (const auto& item : items) {
        auto config = Lookup(item.ItemId);
        // An id the local equipment data does not know has no name or icon to show, so it gets no
        // tile and the rest of the list goes on.
        if (!config) {
            Log::Warning("ItemID not found in local data base, itemID: " + item.ItemId);
            continue;
        }
        StoreWeaponGrid* tile = WeaponGridTemplate(WeaponGridRoot.get());
        tile->sceneObject().SetName(item.ItemId);
        // Activation has to precede InitializeGrid, which may hide the tile of an owned weapon;
        // the other way round it would be shown again.
        tile->sceneObject().SetActive(true);
        tile->InitializeGrid(config->DisplayName, Tessary::ItemIcons::IconFor(config->ID), PriceOf(item), item.ItemId,
                             [self](const std::string& id, std::uint32_t p) {
                                 if (self) self->OnItemClicked(id, p);
                             });
        ids += item.ItemId + ", ";
    }
    Log::Info("GetStoreItems, items: " + ids);
}

// The price travels with the id, so the detail view shows and charges the figure from the tile
// without searching the catalogue.
void WeaponStorePage::OnItemClicked(const std::string& ItemID, std::uint32_t price) {
    Log::Info("WeaponStorePage.OnItemClicked(), itemID: " + ItemID);
    sceneObject().SetActive(false);
    if (StoreUI) StoreUI->SetActive(false);
    if (itemViewer) itemViewer->Initialize(ItemID, price);
}

// ---- detail view --------------------------------------------------------------------------------

void StoreItemViewer::Initialize(const std::string& itemID, std::uint32_t Price) {
    sceneObject().SetActive(true);
    ItemID = itemID;
    price = Price;
    // Cleared before the lookup, so that a failed load cannot leave the previous item's success in
    // place and let a purchase through.
    isLoadSuccess = false;
    // The order matters: LoadItem writes the price into the label, and the ownership check may
    // then replace it with "OWNED".
    LoadItem(itemID, Price);
    CheckItemOwnedStatus(AccountManager::Inventory());
}

void StoreItemViewer::LoadItem(const std::string& itemID, std::uint32_t itemPrice) {
    auto config = Lookup(itemID);
    if (!config) {
        Log::Error("ItemViewer.LoadItem(), item not found, itemID:" + itemID);
        if (ItemPreview) ItemPreview->sprite = {};
        return;
    }
    isLoadSuccess = true;
    displayName = config->DisplayName;
    if (ItemName) ItemName->SetText(config->DisplayName);
    if (ItemIntro) ItemIntro->SetText(config->Intro);
    if (ItemPriceLabel) ItemPriceLabel->SetText(std::to_string(itemPrice));
    if (ItemPreview) ItemPreview->sprite = Tessary::ItemIcons::IconFor(itemID);
}

// Runs from Initialize and again on each inventory sync, so an open view locks its button once the
// bought item is reported as owned. The argument is unused; ItemID decides.
void StoreItemViewer::CheckItemOwnedStatus(const std::vector<Api::ItemInstance>&) {
    const bool owned = AccountManager::CheckItemOwningStatus(ItemID);
    if (owned && ItemPriceLabel) ItemPriceLabel->SetText("OWNED");
    if (ItemPrice) ItemPrice->interactable = !owned;
}

void StoreItemViewer::OnPurchaseClicked() {
    if (!isLoadSuccess) return;
    Log::Info("ItemViewer.OnPurchaseClicked()");
    Engine::Ref<StoreItemViewer> self(this);
    // With no centre window there is nothing to confirm in, and the click ends without a purchase.
    // A name of "Rifle" and a price of 300 give "Purchase Rifle with 300 credits ?".
    if (auto* popups = Popups()) {
        popups->PopupInfoWithTwoButtom("Purchase Confirm",
                                       "Purchase " + displayName + " with " + std::to_string(price) + " credits ?",
                                       [self] {
                                           if (self) self->OnConfirmPurchase();
                                       });
    }
}

void StoreItemViewer::OnConfirmPurchase() {
    Log::Info("OnConfirmPurchase() called");
    // Copied because the reply may come after the view has moved to another item or been
    // destroyed. The callbacks capture these values and not the view, so messages and analytics
    // name what was really ordered.
    const std::string id = ItemID;
    const std::string name = displayName;
    const std::uint32_t shownPrice = price;
    Api::PurchaseRequest request{id, static_cast<std::int32_t>(shownPrice), WeaponStorePage::currencyCode,
                                 WeaponStorePage::storeID};
    PlayerAccount::Current().Backend().PurchaseItem(
        request,
        [id, name, shownPrice](const Api::PurchaseResult& result) {
            std::string granted;
            for (const auto& item : result.Items) granted += item.ItemId + " ";
            Log::Info("Purchase success, items: " + granted);
            if (auto* popups = CenterPopupManager::Singleton()) {
                popups->PopupInfo("Congratulation", "You just successfully purchased " + name + "!");
            }
            // Asks for the inventory again so that ownership shown elsewhere can catch up with the
            // purchase.
            if (auto* manager = AccountManager::singleton()) manager->GetPlayerInventory();
            AnalyticsManager::LogEvent_SpendVirtualCurrency(id, shownPrice);
        },
        [shownPrice](const Api::ErrorReply& e) {
            Log::Error("Purchase failed: " + e.Report());
            auto* popups = CenterPopupManager::Singleton();
            if (!popups) return;
            // A loaded catalogue is not fetched again, so reopening the store would offer the same
            // old price; hence the advice to restart.
            if (e.code == static_cast<int>(Api::ErrorCode::WrongPrice)) {
                popups->PopupInfo("Purchase Failed!",
                                  "There seems to have been a change in the price; please restart and try again.");
            } else if (e.code == static_cast<int>(Api::ErrorCode::InsufficientFunds)) {
                // Widened to a signed type before subtracting, as the price is unsigned. A price
                // of 500 against a balance of 350 reports 150 short.
                const long long shortBy = static_cast<long long>(shownPrice) - AccountManager::Credits();
                popups->PopupInfoWithTwoButtom(
                    "Notice", "You are " + std::to_string(shortBy) + " short of GX point, do you wish to obtain more?");
            } else if (e.code == static_cast<int>(Api::ErrorCode::ItemAlreadyOwned)) {
                popups->PopupInfo("Purchase Failed!", "You already own this item.");
                // The service knows of an item the local inventory lacks, so the local copy is
                // fetched again.
                if (auto* manager = AccountManager::singleton()) manager->GetPlayerInventory();
            }
        });
}

void StoreItemViewer::OnEnable() {
    // A change that happens while the view is disabled is not missed, since Initialize makes its
    // own ownership check.
    inventoryKey_ = AccountManager::PlayerInventorySyncHandler().EventHandlers.Add(
        [this](const std::vector<Api::ItemInstance>& inventory) { CheckItemOwnedStatus(inventory); });
    subscribed_ = true;
}

void StoreItemViewer::OnDisable() {
    if (subscribed_) AccountManager::PlayerInventorySyncHandler().EventHandlers.Remove(inventoryKey_);
    subscribed_ = false;
}

// ---- balance ------------------------------------------------------------------------------------

void CreditsUI::Start() {
    if (FetchUpdateOnStart && AccountManager::IsLogin()) {
        // Does not write the label itself: the text changes only when the credits sync calls
        // OnCreditsUpdated.
        if (auto* manager = AccountManager::singleton()) manager->GetPlayerInventory();
    }
}

// Registered by object and method, so no key is kept; OnDisable must name the same pair.
void CreditsUI::OnEnable() { AccountManager::PlayerCreditsSyncHandler().EventHandlers.Add(this, &CreditsUI::OnCreditsUpdated); }

void CreditsUI::OnDisable() {
    AccountManager::PlayerCreditsSyncHandler().EventHandlers.Remove(this, &CreditsUI::OnCreditsUpdated);
}

void CreditsUI::OnCreditsUpdated(const int& newCredit) {
    if (!CreditText) return;
    CreditText->SetText(AccountManager::IsLogin() ? std::to_string(newCredit) : "- (not login)");
}

// ---- screen -------------------------------------------------------------------------------------

void Store::OnEnable() {
    // Everything is reset first, so a detail view left open on the last visit does not reappear
    // over the list.
    if (weaponStorePage) weaponStorePage->sceneObject().SetActive(false);
    if (OfflinePromp) OfflinePromp->SetActive(false);
    if (ItemViewer) ItemViewer->SetActive(false);
    if (StoreUI) StoreUI->SetActive(true);
    if (AccountManager::IsLogin()) {
        if (weaponStorePage) weaponStorePage->InitializeAndShow();
        return;
    }
    if (OfflinePromp) OfflinePromp->SetActive(true);
    StartRoutine(WaitForLogin());
}

Engine::Routine Store::WaitForLogin() {
    // Waits 30 times 0.5 seconds, about 15 seconds in all. The wait precedes the test because
    // OnEnable has just made it. After the last try the offline note stays until the store is
    // enabled again.
    for (int i = 0; i < 30; ++i) {
        co_await Engine::Wait::Seconds(0.5f);
        if (AccountManager::IsLogin()) {
            if (OfflinePromp) OfflinePromp->SetActive(false);
            if (weaponStorePage) weaponStorePage->InitializeAndShow();
            co_return;
        }
    }
}

}  // namespace Korvane::Account
