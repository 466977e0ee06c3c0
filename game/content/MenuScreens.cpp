/*
 * Builds the menu in code: canvases, pages and widgets are created, placed, and wired to account
 * and menu components through pointers and click handlers. BuildMenuScreens makes the account
 * manager first, because the profile page reads its avatar pictures, then the pages in one
 * PageGroup that opens them by name. The name prompt and loading screen have canvases of their own
 * and start hidden. BuildMenuStartup makes only the objects without menu screens. Objects that may
 * survive from an earlier visit are looked up before being created again.
 */
#include "game/content/MenuScreens.h"

#include "game/content/MenuPageKit.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Light.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/account/AccountManager.h"
#include "game/account/AnalyticsManager.h"
#include "game/hud/ShowFPS.h"
#include "game/menu/UserSettings.h"
#include "game/account/News.h"
#include "game/account/ProfileWidgets.h"
#include "game/content/SinglePlayer.h"
#include "game/menu/MenuBehaviours.h"
#include "game/menu/MenuEntryPoint.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"

namespace Korvane::Content {

using namespace Engine;
using namespace Engine::Ui;

// Callers use the result without a check, so the component has to sit on an object with a
// RectTransform.
RectTransform* MenuKit::RectOf(Component* c) { return c->sceneObject().GetComponent<RectTransform>(); }

// The same point serves as lower and upper anchor, so the box keeps its size when the parent's
// size changes. With the anchor at the top left, {0, 1}, a negative y in `position` moves the text
// down.
Text* MenuKit::Label(RectTransform* parent, const std::string& text, float size, Vector2 anchor, Vector2 pivot,
                     Vector2 position, Vector2 box, TextAnchor alignment) {
    Text* t = CreateText(parent, text, size, box);
    t->alignment = alignment;
    RectOf(t)->Place(anchor, anchor, pivot, position, box);
    return t;
}

Button* MenuKit::ButtonAt(RectTransform* parent, const std::string& text, Vector2 anchor, Vector2 pivot,
                          Vector2 position, Vector2 size) {
    Button* b = CreateButton(parent, text, size);
    // The visible text also becomes the object's name, which is how the profile card gets its name
    // although its text is removed.
    b->sceneObject().SetName(text);
    RectOf(b)->Place(anchor, anchor, pivot, position, size);
    return b;
}

Page* MenuKit::TitledPage(PageGroup* group, const std::string& name, const std::string& title) {
    Page* page = CreatePage(group, name);
    RectTransform* rt = RectOf(page);
    Button* back = ButtonAt(rt, "Back", {0, 1}, {0, 1}, {120, -60}, {220, 88});
    // Back is asked of the group at click time, so a page needs no knowledge of the page that led
    // to it.
    back->onClick.Add([group] { group->Back(); });
    Label(rt, title, Theme::TitleSize + 16, {0, 1}, {0, 1}, {380, -56}, {1200, 96});
    return page;
}

namespace {

using namespace MenuKit;

// Also the number of picture files, avatar0.png to avatar5.png, and of choices in the picker,
// whose grid is sized for two rows of three. A larger count needs a larger grid there.
constexpr int AvatarCount = 6;
constexpr Color Backdrop{0.07f, 0.08f, 0.1f, 1};



Account::AccountManager* MakeAccountManager() {
    // An existing manager is returned as it is; going on would create a second one and load the
    // pictures again.
    if (auto* existing = Account::AccountManager::singleton()) return existing;
    auto* manager = SceneObject::Create("AccountManager")->AddComponent<Account::AccountManager>();
    for (int i = 0; i < AvatarCount; ++i) {
        std::string file = "pictures/avatar" + std::to_string(i) + ".png";
        manager->AvatarImgs.push_back(Sprite::FromTexture(Texture::LoadAsset(file), file));
    }
    return manager;
}


// The profile card of the main page: avatar and the name with the level.
void ProfileCard(RectTransform* parent, PageGroup* group) {
    Button* card = ButtonAt(parent, "ProfileCard", {1, 1}, {1, 1}, {-120, -60}, {560, 200});
    // Clears the children CreateButton made, since the card has its own content. This has to come
    // before the avatar and name are added, or they would be destroyed too.
    for (Transform* c : card->transform().children()) Object::Destroy(&c->sceneObject());
    card->onClick.Add([group] { group->Open("Profile"); });
    card->navigable = false;  // the Profile entry reaches the same page
    RectTransform* rt = RectOf(card);
    Image* avatar = CreateImage(rt, "Avatar", {160, 160});
    RectOf(avatar)->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {20, 0}, {160, 160});
    // Keeps the picture from taking pointer hits, so that a click on it reaches the card.
    avatar->raycastTarget = false;
    auto* avatarWidget = card->sceneObject().AddComponent<Account::UserAvatarImage>();
    avatarWidget->AvatarImageUI = avatar;
    Text* name = Label(rt, "", Theme::FontSize, {0, 0.5f}, {0, 0.5f}, {200, 24}, {340, 70});
    auto* nameWidget = card->sceneObject().AddComponent<Account::UserDisplayNameText>();
    nameWidget->UserDisplayName = name;
    nameWidget->IncludedLevel = true;
    Text* hint = Label(rt, "View profile", Theme::FontSize - 8, {0, 0.5f}, {0, 0.5f}, {200, -36}, {340, 60});
    hint->color = Theme::MutedText();
}

void MainPage(PageGroup* group) {
    Page* page = CreatePage(group, "Main");
    page->sceneObject().AddComponent<UI::MenuMainPage>();
    RectTransform* rt = RectOf(page);
    Text* title = Label(rt, "KORVANE", 110, {0, 1}, {0, 1}, {120, -40}, {900, 140});
    title->color = Theme::Accent();
    RectTransform* column = CreateUiObject("Entries", rt);
    // The nine entries fit the height of 800: 9 * 78 for the buttons plus 8 gaps of 12 makes 798.
    // A tenth entry needs a taller column or smaller buttons.
    column->Place({0, 1}, {0, 1}, {0, 1}, {120, -230}, {520, 800});
    auto* layout = column->sceneObject().AddComponent<VerticalLayoutGroup>();
    layout->spacing = 12;
    for (const char* entry : kMenuEntries) {
        Button* b = CreateButton(column, entry, {520, 78});
        b->sceneObject().SetName(entry);
        // As a std::string the entry compares by its characters rather than by pointer, and the
        // click handler can keep a copy of its own after the loop has ended.
        std::string name = entry;
        if (name == "Single player") {
            b->onClick.Add([] {
                std::string error;
                // A failed start only logs its message.
                if (!Tessary::SinglePlayer::StartFromMenu("", error)) Log::Error("Single player: " + error);
            });
        } else if (name == "Quit") {
            b->onClick.Add([] { Peer::Current().Quit(); });
        } else {
            // An entry's text is also the name of the page it opens, so the two must match
            // exactly. The name is looked up on the click, which is why this page can be built
            // before the others.
            b->onClick.Add([group, name] { group->Open(name); });
        }
    }
    ProfileCard(rt, group);
}

// Spreads the work over three components: AccountProfile holds the texts and the name field,
// UserAvatarImage the current picture, and AvatarPicker takes the choice of a new one.
void ProfilePage(PageGroup* group) {
    Page* page = TitledPage(group, "Profile", "Profile");
    RectTransform* panel = RectOf(CreatePanel(RectOf(page), "ProfilePanel"));
    panel->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -50}, {1400, 760});
    auto* profile = panel->sceneObject().AddComponent<Account::AccountProfile>();

    Image* avatar = CreateImage(panel, "Avatar", {260, 260});
    RectOf(avatar)->Place({0, 1}, {0, 1}, {0, 1}, {60, -60}, {260, 260});
    auto* avatarWidget = avatar->sceneObject().AddComponent<Account::UserAvatarImage>();
    avatarWidget->AvatarImageUI = avatar;
    Button* change = ButtonAt(panel, "Change avatar", {0, 1}, {0, 1}, {40, -350}, {300, 88});

    profile->LoginSatusText = Label(panel, "", Theme::FontSize, {0, 1}, {0, 1}, {400, -60}, {900, 70});
    Label(panel, "Display name", Theme::FontSize - 6, {0, 1}, {0, 1}, {400, -150}, {900, 60})->color = Theme::MutedText();
    InputField* name = CreateInputField(panel, "Your name", {760, 96});
    RectOf(name)->Place({0, 1}, {0, 1}, {0, 1}, {400, -210}, {760, 96});
    // The first-time name prompt has the same limit of 24; keep the two equal so that a name
    // accepted there can be typed here.
    name->characterLimit = 24;
    profile->DisplayNameInputField = name;
    profile->Level = Label(panel, "", Theme::TitleSize, {0, 1}, {0, 1}, {400, -340}, {600, 80});

    Button* link = ButtonAt(panel, "Link to Google", {0, 0}, {0, 0}, {400, 60}, {560, 96});
    link->sceneObject().AddComponent<Account::GooglePlayLinkButton>();
    link->onClick.Add([profile] { profile->OnLinkAccountClicked(); });
    Button* switchAccount = ButtonAt(panel, "Switch account", {0, 0}, {0, 0}, {1000, 60}, {360, 96});
    switchAccount->onClick.Add([profile] { profile->OnSwitchAccountClicked(); });

    // The picker covers the panel while open.
    Image* pickerPanel = CreatePanel(panel, "AvatarPicker", {0.05f, 0.06f, 0.08f, 0.98f});
    auto* picker = pickerPanel->sceneObject().AddComponent<Account::AvatarPicker>();
    Label(RectOf(pickerPanel), "Choose your avatar", Theme::TitleSize, {0.5f, 1}, {0.5f, 1}, {0, -40}, {1000, 90},
          TextAnchor::MiddleCenter);
    RectTransform* grid = CreateUiObject("Avatars", RectOf(pickerPanel));
    // Exactly the cells and their gaps, 740 by 480; it has to follow the cell size, spacing and
    // column count set below.
    grid->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -50}, {3 * 220 + 2 * 40, 2 * 220 + 40});
    auto* gridLayout = grid->sceneObject().AddComponent<GridLayoutGroup>();
    gridLayout->cellSize = {220, 220};
    gridLayout->spacing = {40, 40};
    gridLayout->columns = 3;
    auto* manager = Account::AccountManager::singleton();
    for (int i = 0; i < AvatarCount; ++i) {
        Button* choice = CreateButton(grid, "", {220, 220});
        choice->sceneObject().SetName("Avatar " + std::to_string(i));
        // Without a manager, or with too few pictures, the choice remains as a button without a
        // picture and still reports its index.
        if (manager && static_cast<std::size_t>(i) < manager->AvatarImgs.size()) {
            Image* face = CreateImage(RectOf(choice), "Picture", {190, 190});
            face->sprite = manager->AvatarImgs[static_cast<std::size_t>(i)];
            face->raycastTarget = false;
        }
        // The index is captured by value, so each button keeps its own number after the loop.
        choice->onClick.Add([picker, i] { picker->OnPick(i); });
    }
    // Hidden only once its content is complete; the Change avatar button shows it.
    pickerPanel->sceneObject().SetActive(false);
    // Holds a Ref instead of a plain pointer and tests it on the click, so that nothing happens if
    // the picker has been destroyed by then.
    change->onClick.Add([p = Ref<SceneObject>(&pickerPanel->sceneObject())] {
        if (p) p->SetActive(true);
    });
}

// One news tile: the picture (a placeholder until it arrives) on the left, title and text on the right.
Account::NewsGrid* NewsTile(RectTransform* parent) {
    Button* button = CreateButton(parent, "", {1360, 300});
    // As with the profile card, the button's own children go before the tile's content is added.
    for (Transform* c : button->transform().children()) Object::Destroy(&c->sceneObject());
    button->sceneObject().SetName("NewsTile");
    RectTransform* rt = RectOf(button);
    auto* tile = button->sceneObject().AddComponent<Account::NewsGrid>();
    Image* placeholder = CreateImage(rt, "DefaultImage", {480, 270}, {0.16f, 0.18f, 0.22f, 1});
    RectOf(placeholder)->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {15, 0}, {480, 270});
    placeholder->raycastTarget = false;
    Text* mark = CreateText(RectOf(placeholder), "No picture", Theme::FontSize - 8, {480, 270});
    mark->color = Theme::MutedText();
    Image* picture = CreateImage(rt, "Picture", {480, 270});
    // Same place and size as the placeholder, so swapping one for the other moves nothing. The
    // pictures end at x 495 and the texts start at 530.
    RectOf(picture)->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {15, 0}, {480, 270});
    picture->raycastTarget = false;
    picture->sceneObject().SetActive(false);
    tile->img = picture;
    tile->defaultImage = &placeholder->sceneObject();
    tile->Title = Label(rt, "", Theme::TitleSize - 8, {0, 1}, {0, 1}, {530, -30}, {800, 70});
    Text* body = Label(rt, "", Theme::FontSize - 4, {0, 1}, {0, 1}, {530, -110}, {800, 170}, TextAnchor::UpperLeft);
    body->color = Theme::MutedText();
    tile->Body = body;
    // The click goes through the tile, so the address is the one it holds at that moment, not one
    // fixed here.
    button->onClick.Add([tile] { tile->OpenURL(); });
    return tile;
}

void NewsPage(PageGroup* group, SceneObject& alwaysActive) {
    Page* page = TitledPage(group, "News", "News");
    // Created before the scroll view so that it lies behind it.
    Text* empty = Label(RectOf(page), "No news yet.", Theme::FontSize, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 80},
                        TextAnchor::MiddleCenter);
    empty->color = Theme::MutedText();
    ScrollRect* scroll = CreateScrollView(RectOf(page), {1400, 860});
    RectOf(scroll)->Place({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 40}, {1400, 860});
    scroll->sceneObject().AddComponent<Image>()->color = Backdrop;  // hides "No news yet" behind the list
    auto* column = scroll->content->sceneObject().AddComponent<VerticalLayoutGroup>();
    column->spacing = 20;
    column->paddingLeft = 20;
    column->paddingTop = 10;
    // Lets the content grow with its tiles, which gives the scroll view its range.
    column->fitContentHeight = true;
    // The panel lives on an object that is always active, so a sign-in fetches the news even while the
    // page is closed.
    auto* news = alwaysActive.AddComponent<Account::News>();
    news->UIRoot = &scroll->sceneObject();
    news->NewsGridRoot = scroll->content.get();
    // Passes the function itself, not a tile, so that tiles can be made as they are needed.
    news->NewsGridTemplate = NewsTile;
}

void NamePrompt(UI::MenuEntryPoint* entry) {
    // Canvas orders decide what covers what: menu 0, this prompt 50, loading screen 100, frame
    // counter 200. A new canvas needs a number that fits this sequence.
    Canvas* canvas = CreateCanvas("NamePromptCanvas", 50);
    canvas->navigation = true;
    RectTransform* root = RectOf(canvas);
    RectTransform* prompt = CreateUiObject("UserNameInput", root);
    prompt->Stretch();
    // Gives the fade one opacity for the whole prompt, so the dimming, the window and the texts
    // vanish together.
    prompt->sceneObject().AddComponent<CanvasGroup>();
    auto* fade = prompt->sceneObject().AddComponent<Animation>();
    // The fade must wait until it is asked for, or the prompt would disappear as soon as it was
    // shown. Unscaled time lets it run even when game time is stopped.
    fade->playAutomatically = false;
    fade->useUnscaledTime = true;
    fade->AddClip(AnimationClip::Fade("UIFade-out", 1, 0, 0.3f));
    CreatePanel(prompt, "Dim", {0, 0, 0, 0.7f});
    RectTransform* window = RectOf(CreatePanel(prompt, "Window"));
    window->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 560});
    Label(window, "Welcome to Korvane", Theme::TitleSize, {0.5f, 1}, {0.5f, 1}, {0, -60}, {900, 90}, TextAnchor::MiddleCenter);
    Text* hint = Label(window, "Choose the name other players will see.", Theme::FontSize, {0.5f, 1}, {0.5f, 1},
                       {0, -150}, {900, 70}, TextAnchor::MiddleCenter);
    hint->color = Theme::MutedText();
    InputField* field = CreateInputField(window, "Your name", {760, 100});
    RectOf(field)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {760, 100});
    field->characterLimit = 24;
    Button* confirm = ButtonAt(window, "Confirm", {0.5f, 0}, {0.5f, 0}, {0, 50}, {400, 100});
    confirm->onClick.Add([entry] { entry->OnFirstTimeDisplayNameEntered(); });
    // The entry point gets the prompt and its field through these two pointers.
    entry->UserNameInput = &prompt->sceneObject();
    entry->PlayerNameInputField = field;
    prompt->sceneObject().SetActive(false);
}

void LoadingScreen() {
    Canvas* canvas = CreateCanvas("LoadingScreenCanvas", 100);
    // Sits on the canvas, not on the root below it, so the manager stays active while the screen
    // itself is hidden.
    auto* loading = canvas->sceneObject().AddComponent<UI::LoadingScreenManager>();
    RectTransform* root = CreateUiObject("LoadingScreenRoot", RectOf(canvas));
    root->Stretch();
    // Lies behind the background picture, so the menu stays covered where that picture leaves
    // gaps.
    CreatePanel(root, "Black", {0, 0, 0, 1});
    Image* background = CreateImage(root, "Background", {1920, 1080});
    RectOf(background)->Stretch();
    Image* band = CreateImage(root, "Band", {1920, 260}, {0, 0, 0, 0.65f});
    // The anchors span the parent's full width, so the width of 0 adds nothing to it; only the
    // height of 260 is fixed.
    RectOf(band)->Place({0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 260});
    loading->Background = background;
    loading->Title = Label(root, "", Theme::TitleSize + 24, {0, 0}, {0, 0}, {120, 150}, {1400, 110});
    loading->SubTitle = Label(root, "", Theme::FontSize, {0, 0}, {0, 0}, {120, 70}, {1400, 70});
    Text* wait = Label(root, "Loading...", Theme::FontSize, {1, 0}, {1, 0}, {-120, 90}, {400, 80}, TextAnchor::MiddleRight);
    wait->color = Theme::Accent();
    loading->root = &root->sceneObject();
    root->sceneObject().SetActive(false);
}

// The objects that outlive the menu: settings (loaded by the first one), the frame counter and analytics.
void MakeProcessObjects() {
    Scene& scene = Peer::Current().scene();
    SceneObject::Create("UserSettings")->AddComponent<UI::UserSettings>();
    // A counter that survived from an earlier menu visit is kept, so two never draw over each
    // other.
    if (!ShowFPS::Singleton()) {
        Canvas* overlay = CreateCanvas("FrameCounter", 200);
        auto* counter = overlay->sceneObject().AddComponent<ShowFPS>();
        Text* text = Label(RectOf(overlay), "", Theme::FontSize, {0, 1}, {0, 1}, {20, -10}, {200, 60});
        text->color = Theme::Accent();
        text->raycastTarget = false;
        counter->fpsText = text;
    }
    if (!scene.FindObjectOfType<Account::AnalyticsManager>()) {
        SceneObject* analytics = SceneObject::Create("Analytics");
        analytics->AddComponent<Account::AnalyticsManager>();
        // Surviving the scene change is what lets the search above find this object on the next
        // visit.
        DontDestroyOnLoad(analytics);
    }
    // Made on every call, without a lookup, unlike the counter and analytics.
    SceneObject::Create("SceneName")->AddComponent<Account::AnalyticsLogSceneName>();
}

}  // namespace

void BuildMenuStartup() {
    MakeAccountManager();
    MakeProcessObjects();
    // The entry point's prompt and name field stay unset here, as there is no screen to point them
    // to.
    SceneObject::Create("MenuEntryPoint")->AddComponent<UI::MenuEntryPoint>();
}

void BuildMenuScreens(const RoomTransports& transports) {
    MakeAccountManager();
    MakeProcessObjects();
    // The menu's light: item icons photographed here are lit by it.
    SceneObject* light = SceneObject::Create("MenuLight");
    light->transform().SetRotation(Quaternion::Euler(35, -50, 0));
    light->AddComponent<Light>();

    Canvas* canvas = CreateCanvas("MenuCanvas", 0);
    canvas->navigation = true;
    RectTransform* root = RectOf(canvas);
    // The backdrop fills the whole canvas, so rounded corners would leave its corners uncovered.
    CreatePanel(root, "Backdrop", Backdrop)->cornerRadius = 0;
    Image* stripe = CreateImage(root, "Stripe", {12, 1080}, Theme::Accent());
    // Anchored from bottom to top, so the height of 0 means exactly the parent's height; the
    // stripe stays 12 wide.
    RectOf(stripe)->Place({0, 0}, {0, 1}, {0, 0.5f}, {60, 0}, {12, 0});
    Text* version = Label(root, "", Theme::FontSize - 10, {1, 0}, {1, 0}, {-40, 30}, {500, 60}, TextAnchor::MiddleRight);
    version->color = Theme::MutedText();
    version->sceneObject().AddComponent<UI::VersionText>();

    RectTransform* pagesArea = CreateUiObject("Pages", root);
    pagesArea->Stretch();
    auto* group = pagesArea->sceneObject().AddComponent<PageGroup>();
    MainPage(group);
    BuildRoomPages(group, transports);
    LoadoutPage(group);
    StorePage(group);
    SettingsPage(group);
    ProfilePage(group);
    // Passes the canvas's object because, unlike a page, it isn't switched off when the player
    // moves to another page.
    NewsPage(group, canvas->sceneObject());
    BuildLobby();

    // Has to exist before NamePrompt, which stores pointers in it and captures it for the Confirm
    // button.
    auto* entry = SceneObject::Create("MenuEntryPoint")->AddComponent<UI::MenuEntryPoint>();
    NamePrompt(entry);
    LoadingScreen();
}

}  // namespace Korvane::Content
