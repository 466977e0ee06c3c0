// The loadout, store and settings pages of the menu.
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "game/account/AccountManager.h"
#include "game/content/MenuPageKit.h"
#include "game/menu/CustomizeLoadout.h"
#include "game/menu/SettingPanel.h"
#include "game/menu/UserSettings.h"
#include "game/menu/WeaponStore.h"

namespace Korvane::Content {

using namespace Engine;
using namespace Engine::Ui;
using namespace MenuKit;

namespace {

// The balance at the top right.
void CreditsLabel(RectTransform* parent) {
    // The text starts empty because CreditsUI, added to the label's own object below, is handed
    // the label to fill.
    Text* credits = Label(parent, "", Theme::FontSize, {1, 1}, {1, 1}, {-120, -60}, {600, 88}, TextAnchor::MiddleRight);
    credits->color = Theme::Accent();
    credits->sceneObject().SetName("Credits");
    credits->sceneObject().AddComponent<Account::CreditsUI>()->CreditText = credits;
}

// Builds a 520 by 300 frame hung from the top centre of the parent, so a negative y in position
// moves it down. The frame carries the ItemPreview; LoadoutPage later adds the Button to this same
// object.
CustomizeLoadout::ItemPreview* PreviewTile(RectTransform* parent, const std::string& name, Vector2 position) {
    Image* frame = CreatePanel(parent, name);
    RectOf(frame)->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, position, {520, 300});
    auto* preview = frame->sceneObject().AddComponent<CustomizeLoadout::ItemPreview>();
    Image* picture = CreateImage(RectOf(frame), "Picture", {500, 250});
    RectOf(picture)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {500, 250});
    // The picture covers nearly the whole frame, so it must not take pointer hits; otherwise it
    // would swallow clicks meant for the button on the frame.
    picture->raycastTarget = false;
    preview->ItemImage = picture;
    Text* lock = Label(RectOf(frame), "LOCKED", Theme::FontSize, {0.5f, 0}, {0.5f, 0}, {0, 10}, {400, 60},
                       TextAnchor::MiddleCenter);
    lock->color = Theme::Accent();
    preview->IsLockIcon = &lock->sceneObject();
    return preview;
}

}  // namespace

// Lays out three columns, one per weapon slot. The loop index ties a column's title, x position,
// preview and selector to the matching fields of the single CustomizeLoadout on the page, so the
// titles, the positions and the branches at the end of the loop must keep the same order.
void LoadoutPage(PageGroup* group) {
    Page* page = TitledPage(group, "Loadout", "Loadout");
    RectTransform* rt = RectOf(page);
    auto* loadout = page->sceneObject().AddComponent<CustomizeLoadout::CustomizeLoadout>();
    // Fills two lists for three selectors: the primary and secondary slots share one, the third
    // item has its own.
    CustomizeLoadout::CustomizeLoadout::ListsFromCatalogue(loadout->PrimaryAndSecondaryWeaponList,
                                                           loadout->ThirdWeaponList);
    const char* titles[] = {"Primary", "Secondary", "Third item"};
    // Column centres. With columns 520 wide, 580 between centres leaves a gap of 60: the left
    // column ends at -320 and the middle one begins at -260.
    const float xs[] = {-580, 0, 580};
    for (int i = 0; i < 3; ++i) {
        Label(rt, titles[i], Theme::FontSize, {0.5f, 1}, {0.5f, 1}, {xs[i], -200}, {520, 70}, TextAnchor::MiddleCenter);
        auto* preview = PreviewTile(rt, std::string(titles[i]) + "Preview", {xs[i], -280});
        preview->customizeLoadout = loadout;
        HorizontalSelector* selector = CreateHorizontalSelector(rt, {520, Theme::ControlHeight});
        selector->sceneObject().SetName(std::string(titles[i]) + "Selector");
        // Sits below the preview, which starts at -280 and is 300 tall, so it ends at -580 and
        // leaves 30 units before the selector.
        RectOf(selector)->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {xs[i], -610}, {520, Theme::ControlHeight});
        auto* button = preview->sceneObject().AddComponent<Button>();
        // The handler holds a Ref and tests it, so a click does nothing once the preview is gone.
        Ref<CustomizeLoadout::ItemPreview> p = preview;
        button->onClick.Add([p] {
            if (p) p->OnItemPreviewClicked();
        });
        if (i == 0) {
            loadout->primaryWeaponSelector = selector;
            loadout->primaryWeaponPreview = preview;
        } else if (i == 1) {
            loadout->secondaryWeaponSelector = selector;
            loadout->secondaryWeaponPreview = preview;
        } else {
            loadout->thirdWeaponSelector = selector;
            loadout->thirdWeaponPreview = preview;
        }
    }
    Text* note = Label(rt, "Locked items can be bought in the store.", Theme::FontSize - 6, {0.5f, 0}, {0.5f, 0},
                       {0, 120}, {1400, 70}, TextAnchor::MiddleCenter);
    note->color = Theme::MutedText();
    // The page is looked up by name when the callback runs, so the string must match the one
    // StorePage uses, and the store may be built after this page. The group is captured as a plain
    // pointer and has to outlive the callback.
    loadout->OpenStorePage = [group] { group->Open("Store"); };
}

// Builds three overlapping views (weapon list, item viewer, sign-in prompt) and hands their
// objects to the Store component. Nothing is hidden here, so which view shows is left to the
// components.
void StorePage(PageGroup* group) {
    Page* page = TitledPage(group, "Store", "Store");
    RectTransform* rt = RectOf(page);
    CreditsLabel(rt);
    auto* store = page->sceneObject().AddComponent<Account::Store>();

    RectTransform* list = CreateUiObject("StoreUI", rt);
    list->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {1700, 820});
    RectTransform* grid = CreateUiObject("WeaponGrid", list);
    grid->Stretch();
    auto* layout = grid->sceneObject().AddComponent<GridLayoutGroup>();
    layout->cellSize = {400, 340};
    layout->spacing = {24, 24};
    // Four cells of 400 with three gaps of 24 take 1672 of the list's 1700 units; two rows take
    // 704 of its 820.
    layout->columns = 4;
    auto* weapons = grid->sceneObject().AddComponent<Account::WeaponStorePage>();
    weapons->WeaponGridRoot = grid;
    weapons->StoreUI = &list->sceneObject();
    // A factory rather than a ready-made tile: a call builds a fresh button under the given
    // parent, wires its own click handler and returns the cell component.
    weapons->WeaponGridTemplate = [](RectTransform* parent) {
        Button* tileButton = CreateButton(parent, "", {400, 340});
        // Clears what CreateButton put inside the button. This has to come before the picture and
        // labels are added, or they would be destroyed as well.
        for (Transform* c : tileButton->transform().children()) Object::Destroy(&c->sceneObject());
        RectTransform* tile = RectOf(tileButton);
        auto* cell = tile->sceneObject().AddComponent<Account::StoreWeaponGrid>();
        Image* picture = CreateImage(tile, "Picture", {360, 180});
        RectOf(picture)->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -20}, {360, 180});
        // Lets clicks on the picture reach the tile's button.
        picture->raycastTarget = false;
        cell->ItemImage = picture;
        cell->ItemName = Label(tile, "", Theme::FontSize, {0.5f, 0}, {0.5f, 0}, {0, 80}, {360, 60}, TextAnchor::MiddleCenter);
        cell->Price = Label(tile, "", Theme::FontSize - 4, {0.5f, 0}, {0.5f, 0}, {0, 20}, {360, 56}, TextAnchor::MiddleCenter);
        cell->Price->color = Theme::Accent();
        Ref<Account::StoreWeaponGrid> self = cell;
        tileButton->onClick.Add([self] {
            if (self) self->OnItemClicked();
        });
        return cell;
    };

    Image* viewerPanel = CreatePanel(rt, "ItemViewer");
    RectOf(viewerPanel)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {1500, 800});
    auto* viewer = viewerPanel->sceneObject().AddComponent<Account::StoreItemViewer>();
    RectTransform* v = RectOf(viewerPanel);
    Image* preview = CreateImage(v, "Preview", {760, 380});
    RectOf(preview)->Place({0, 1}, {0, 1}, {0, 1}, {40, -40}, {760, 380});
    viewer->ItemPreview = preview;
    // The text column begins at 840, 40 units right of the preview's edge (40 + 760 = 800), and
    // its 620 width ends 40 short of the panel's 1500.
    viewer->ItemName = Label(v, "", Theme::TitleSize, {0, 1}, {0, 1}, {840, -60}, {620, 90});
    viewer->ItemIntro = Label(v, "", Theme::FontSize - 4, {0, 1}, {0, 1}, {840, -170}, {620, 300}, TextAnchor::UpperLeft);
    Button* buy = ButtonAt(v, "Price", {1, 0}, {1, 0}, {-40, 40}, {420, 110});
    viewer->ItemPrice = buy;
    // The button's caption is reached through its children, so the viewer can hold the Text itself
    // as well as the button. With several Text children the last one would win.
    for (Transform* c : buy->transform().children()) {
        if (auto* t = c->sceneObject().GetComponent<Text>()) viewer->ItemPriceLabel = t;
    }
    Button* back = ButtonAt(v, "All items", {0, 0}, {0, 0}, {40, 40}, {380, 110});
    // The viewer and the weapon list point at each other, so they can be linked only once both
    // exist.
    viewer->store = weapons;
    weapons->itemViewer = viewer;
    Ref<Account::StoreItemViewer> viewerRef = viewer;
    buy->onClick.Add([viewerRef] {
        if (viewerRef) viewerRef->OnPurchaseClicked();
    });
    Ref<Account::Store> storeRef = store;
    // Going back reruns the store's own OnEnable instead of switching views by hand. Anything
    // added to OnEnable therefore also runs on this click, and must bear being repeated while the
    // page is already enabled.
    back->onClick.Add([storeRef] {
        if (storeRef) storeRef->OnEnable();
    });

    Text* offline = Label(rt, "Sign in to open the store.", Theme::FontSize, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                          {1200, 120}, TextAnchor::MiddleCenter);
    // The same list object was given to the weapon list component above, so both components refer
    // to one view.
    store->StoreUI = &list->sceneObject();
    store->OfflinePromp = &offline->sceneObject();
    store->ItemViewer = &viewerPanel->sceneObject();
    store->weaponStorePage = weapons;
}

// Lays out one setting per row, 120 units apart from -60 to -660, with the name at x 80 and the
// control at x 640. The controls are only created and handed to the SettingPanel here; no saved
// value is read or applied in this function.
void SettingsPage(PageGroup* group) {
    Page* page = TitledPage(group, "Settings", "Settings");
    RectTransform* rt = RectOf(page);
    RectTransform* panel = RectOf(CreatePanel(rt, "SettingsPanel"));
    panel->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {1400, 820});
    auto* settings = panel->sceneObject().AddComponent<UI::SettingPanel>();
    auto row = [&](const std::string& name, float y) {
        Label(panel, name, Theme::FontSize, {0, 1}, {0, 1}, {80, y}, {500, 80});
    };
    // Adds a named row and its selector at the same y. The entries go in before UpdateUI, so the
    // refresh sees the full list.
    auto selector = [&](const std::string& name, float y, const std::vector<std::string>& entries) {
        row(name, y);
        HorizontalSelector* s = CreateHorizontalSelector(panel, {600, Theme::ControlHeight});
        s->sceneObject().SetName(name);
        RectOf(s)->Place({0, 1}, {0, 1}, {0, 1}, {640, y}, {600, Theme::ControlHeight});
        for (const auto& e : entries) s->CreateNewItem(e);
        s->UpdateUI();
        return s;
    };
    // The quality names come from the current peer's display, so this list follows it; the
    // resolution and frame rate entries are fixed here.
    settings->qualitySelector = selector("Quality", -60, Peer::Current().Display().qualityNames);
    settings->resolutionSelector =
        selector("Resolution", -180, {"Native", "1440p", "1080p", "720p", "480p", "360p", "240p", "144p"});
    settings->targetFrameRateSelector = selector(
        "Frame rate", -300,
        {"Default", "24", "30", "45", "60", "75", "90", "120", "144", "165", "200", "240", "300"});
    row("Master volume", -420);
    Slider* volume = CreateSlider(panel, 0, 1, {600, Theme::ControlHeight});
    RectOf(volume)->Place({0, 1}, {0, 1}, {0, 1}, {640, -420}, {600, Theme::ControlHeight});
    settings->volumeSlider = volume;
    row("Mouse look (degrees per count)", -540);
    // The lower bound stays above zero, so the slider cannot stop mouse look altogether. At 0.01 a
    // movement of 100 counts turns the view 1 degree, at 0.5 it turns 50.
    Slider* mouse = CreateSlider(panel, 0.01f, 0.5f, {600, Theme::ControlHeight});
    RectOf(mouse)->Place({0, 1}, {0, 1}, {0, 1}, {640, -540}, {600, Theme::ControlHeight});
    settings->mouseLookSlider = mouse;
    row("Show frame rate", -660);
    Switch* fps = CreateSwitch(panel);
    RectOf(fps)->Place({0, 1}, {0, 1}, {0, 1}, {640, -660}, {180, Theme::ControlHeight});
    settings->isShowFPSSwitch = fps;
}

}  // namespace Korvane::Content
