#pragma once
// The store screen: the weapons the back-end sells for credits ("items_store", currency "CD") as tiles,
// owned ones hidden; a chosen weapon in a detail view with its picture, description and price; the
// purchase after a confirmation, with the service's refusals in the centre window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/api/Api.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Account {

class StoreItemViewer;

// One tile.
class StoreWeaponGrid : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> ItemName;
    Engine::Ref<Engine::Ui::Image> ItemImage;
    Engine::Ref<Engine::Ui::Text> Price;
    std::uint32_t price = 0;
    std::string ItemID;
    std::function<void(const std::string&, std::uint32_t)> OnClickedEvent;

    void InitializeGrid(const std::string& itemName, const Engine::Ui::Sprite& weaponSprite, std::uint32_t price,
                        const std::string& itemID, std::function<void(const std::string&, std::uint32_t)> callBack);
    void CheckPlayerOwningStatus(const std::vector<Backend::Api::ItemInstance>& inventory);
    void OnItemClicked();
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::DelegateKey inventoryKey_;
    bool subscribed_ = false;
};

class WeaponStorePage : public Engine::Component {
public:
    static constexpr const char* currencyCode = "CD";
    static constexpr const char* storeID = "items_store";

    Engine::Ref<Engine::Ui::RectTransform> WeaponGridRoot;
    // Builds one tile under WeaponGridRoot (the scene's tile template).
    std::function<StoreWeaponGrid*(Engine::Ui::RectTransform* parent)> WeaponGridTemplate;
    Engine::Ref<StoreItemViewer> itemViewer;
    Engine::Ref<Engine::SceneObject> StoreUI;

    // The catalogue, loaded once per process.
    static bool isStoreLoaded();
    static const std::vector<Backend::Api::StoreItem>& storeItems();

    void InitializeAndShow();
    void LoadStorePage();
    void UpdateStorePage(const std::vector<Backend::Api::StoreItem>& items);
    void OnItemClicked(const std::string& ItemID, std::uint32_t price);
};

class StoreItemViewer : public Engine::Component {
public:
    Engine::Ref<WeaponStorePage> store;
    Engine::Ref<Engine::Ui::Text> ItemName;
    Engine::Ref<Engine::Ui::Text> ItemIntro;
    Engine::Ref<Engine::Ui::Image> ItemPreview;  // the item model drawn into a texture
    Engine::Ref<Engine::Ui::Button> ItemPrice;
    Engine::Ref<Engine::Ui::Text> ItemPriceLabel;
    bool isLoadSuccess = false;
    std::string ItemID;
    std::uint32_t price = 0;
    std::string displayName;

    void Initialize(const std::string& itemID, std::uint32_t Price);
    void LoadItem(const std::string& itemID, std::uint32_t price);
    void CheckItemOwnedStatus(const std::vector<Backend::Api::ItemInstance>& inventory);
    void OnPurchaseClicked();
    void OnConfirmPurchase();
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::DelegateKey inventoryKey_;
    bool subscribed_ = false;
};

// The credit balance wherever it is placed.
class CreditsUI : public Engine::Component {
public:
    bool FetchUpdateOnStart = true;
    Engine::Ref<Engine::Ui::Text> CreditText;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCreditsUpdated(const int& newCredit);
};

// The store screen: the list, the note for signed-out players, the detail view.
class Store : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> StoreUI;
    Engine::Ref<Engine::SceneObject> OfflinePromp;
    Engine::Ref<Engine::SceneObject> ItemViewer;
    Engine::Ref<WeaponStorePage> weaponStorePage;

    void OnEnable() override;

private:
    Engine::Routine WaitForLogin();
};

}  // namespace Korvane::Account
