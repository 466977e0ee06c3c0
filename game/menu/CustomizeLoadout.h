#pragma once
// The loadout screen: a primary and a secondary weapon (from one list) and a third item (from another),
// each with a preview of the item's model drawn into a texture. A choice is saved only when the player owns
// the item; an item not owned is shown locked and its preview offers the store.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace Korvane::CustomizeLoadout {

enum class Target { PrimaryWeapon = 0, SecondaryWeapon = 1, ThirdWeapon = 2 };

struct SelectorItem {
    std::string ItemName;
    std::string ItemID;
};

class CustomizeLoadout;

class ItemPreview : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Image> ItemImage;
    std::string ItemID;
    bool IsOwned = false;
    Engine::Ref<Engine::SceneObject> IsLockIcon;
    Engine::Ref<CustomizeLoadout> customizeLoadout;

    void UpdateItemPreview(const Engine::Ui::Sprite& image, const std::string& itemID, bool isOwned);
    void OnItemPreviewClicked();
};

class CustomizeLoadout : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::HorizontalSelector> primaryWeaponSelector, secondaryWeaponSelector, thirdWeaponSelector;
    Engine::Ref<ItemPreview> primaryWeaponPreview, secondaryWeaponPreview, thirdWeaponPreview;
    std::vector<SelectorItem> PrimaryAndSecondaryWeaponList;
    std::vector<SelectorItem> ThirdWeaponList;
    int p_prevIndex = -1, s_prevIndex = -1;
    // Opens the store page (the confirmation of a locked preview).
    std::function<void()> OpenStorePage;

    // The guns and the third items of the equipment catalogue, in its order.
    static void ListsFromCatalogue(std::vector<SelectorItem>& weapons, std::vector<SelectorItem>& thirdItems);
    static void SetupSelector(Engine::Ui::HorizontalSelector* selector, const std::vector<SelectorItem>& items);
    static int FindItemIndex(const std::vector<SelectorItem>& selectorItems, const std::string& itemID);

    void Start() override;
    void OnEnable() override;
    void LoadSaves();
    void OnPrimaryWeaponUpdate();
    void OnSecondaryWeaponUpdate();
    void OnThirdWeaponUpdate();
    void UpdateItemPreview(Target target, const std::string& itemID, bool isOwned);
    void OnItemPreviewClicked(ItemPreview& itemPreview);

private:
    Engine::Routine WaitAndLoadSaves();
    void OnWeaponUpdate(Engine::Ui::HorizontalSelector* self, Engine::Ui::HorizontalSelector* other, int& prevIndex,
                        const char* key, Target target);
    bool filled_ = false;
};

}  // namespace Korvane::CustomizeLoadout
