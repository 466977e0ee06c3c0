/*
 * Builds the room part of the menu in code: the pages for hosting and joining, the lobby with its
 * match settings, and the template of the players in it. Each builder lays out widgets, adds the
 * component that does the work, hands it pointers to those widgets and connects the buttons to its
 * methods. The pages also give their components a callback that swaps the network manager's
 * transport, LAN for shared rooms and in-memory for playing alone. Layout is mostly measured from
 * a parent's top left corner, with negative y going down.
 */
#include "game/content/RoomScreens.h"

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Page.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/MenuPlayer.h"
#include "game/net/MultiplayerLobby.h"
#include "game/net/RoomEntryScreens.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane::Content {

using namespace Engine;
using namespace Engine::Ui;

namespace {

RectTransform* RectOf(Component* c) { return c->sceneObject().GetComponent<RectTransform>(); }
RectTransform* RectOf(Transform& t) { return t.sceneObject().GetComponent<RectTransform>(); }

// Uses one anchor point for both corners, so the box keeps its size when the parent is resized.
// The text is returned so that callers can set its colour or keep it for later updates.
Text* Label(RectTransform* parent, const std::string& text, float size, Vector2 anchor, Vector2 pivot, Vector2 position,
            Vector2 box, TextAnchor alignment = TextAnchor::MiddleLeft) {
    Text* t = CreateText(parent, text, size, box);
    t->alignment = alignment;
    RectOf(t)->Place(anchor, anchor, pivot, position, box);
    return t;
}

Button* ButtonAt(RectTransform* parent, const std::string& text, Vector2 anchor, Vector2 pivot, Vector2 position,
                 Vector2 size) {
    Button* b = CreateButton(parent, text, size);
    // The object is named after its caption, so changing a button's text here also changes the
    // name it can be found by.
    b->sceneObject().SetName(text);
    RectOf(b)->Place(anchor, anchor, pivot, position, size);
    return b;
}

void Place(RectTransform* rt, Vector2 position, Vector2 size) { rt->Place({0, 1}, {0, 1}, {0, 1}, position, size); }

Page* TitledPage(PageGroup* group, const std::string& name, const std::string& title) {
    Page* page = CreatePage(group, name);
    RectTransform* rt = RectOf(page);
    Button* back = ButtonAt(rt, "Back", {0, 1}, {0, 1}, {120, -60}, {220, 88});
    // The group is captured as a plain pointer and must outlive the page's button.
    back->onClick.Add([group] { group->Back(); });
    Label(rt, title, Theme::TitleSize + 16, {0, 1}, {0, 1}, {380, -56}, {1200, 96});
    return page;
}

// A transparent cover that takes every pointer while a connection is being made.
SceneObject* InputBlocker(RectTransform* page) {
    Image* blocker = CreatePanel(page, "InputBlocker", {0, 0, 0, 0.35f});
    blocker->cornerRadius = 0;
    RectOf(blocker)->Stretch();
    // Starts hidden; the component that opens a connection is given this object to switch.
    blocker->sceneObject().SetActive(false);
    return &blocker->sceneObject();
}

// Rooms go over the LAN transport; a room played alone over an in-memory one nobody else can reach.
struct MemoryTransportState {
    std::unique_ptr<Netcode::MemoryNetwork> network;
};

// Hands the new transport to the manager, which owns it, and repoints discovery in the same step.
// Without the second line discovery would keep pointing at the transport that was just replaced.
void UseTransport(KeshNetworkManager& manager, std::unique_ptr<Netcode::Transport> transport) {
    manager.transport = std::move(transport);
    if (manager.networkDiscovery) manager.networkDiscovery->transport = manager.transport.get();
}

TransportChoice LanTransport(const RoomTransports& transports) {
    // Copies the factory out of the reference, since the callback is kept by a page component and
    // runs long after the pages are built. The factory must not be empty when it is called.
    return [make = transports.lan](KeshNetworkManager& manager) { UseTransport(manager, make()); };
}

void AloneTransport(KeshNetworkManager& manager) {
    Peer& peer = manager.sceneObject().peer();
    // The network is kept in the peer's statics because it has to live on after this function
    // returns, and each peer gets its own. A further call puts a new network in its place.
    auto& state = peer.Statics<MemoryTransportState>();
    // The network's clock reads the peer's unscaled time, so changing the time scale does not slow
    // it.
    state.network = std::make_unique<Netcode::MemoryNetwork>([&peer] { return peer.time().unscaledTime; });
    UseTransport(manager, state.network->CreateTransport("alone"));
}

// Puts two independent components on one page: CreateRoomPanel for a shared room and
// SinglePlayerManager for playing alone. They differ in their transport callback, so the button
// pressed decides which transport the manager gets.
void HostPage(PageGroup* group, const RoomTransports& transports) {
    Page* page = TitledPage(group, "Host", "Host a room");
    RectTransform* rt = RectOf(page);
    RectTransform* panel = RectOf(CreatePanel(rt, "RoomPanel"));
    // The contents keep a margin of 70 on both sides of the 1100 wide panel: the name field ends
    // at 70 + 960 = 1030, and the switch at 850 + 180 = 1030. The two buttons below take 460 each,
    // which leaves a gap of 40 between them.
    panel->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {1100, 640});
    auto* create = page->sceneObject().AddComponent<CreateRoomPanel>();
    create->useTransport = LanTransport(transports);
    Label(panel, "Room name", Theme::FontSize - 6, {0, 1}, {0, 1}, {70, -50}, {900, 60})->color = Theme::MutedText();
    InputField* name = CreateInputField(panel, "My room", {960, 96});
    RectOf(name)->Place({0, 1}, {0, 1}, {0, 1}, {70, -120}, {960, 96});
    name->sceneObject().SetName("RoomName");
    name->characterLimit = 25;
    create->roomNameInput = name;
    Label(panel, "Advertise on the LAN", Theme::FontSize, {0, 1}, {0, 1}, {70, -270}, {700, 80});
    Switch* lan = CreateSwitch(panel);
    RectOf(lan)->Place({0, 1}, {0, 1}, {0, 1}, {850, -270}, {180, Theme::ControlHeight});
    lan->sceneObject().SetName("AdvertiseOnLan");
    lan->SetIsOn(true, false);
    create->switchManager = lan;
    Button* createButton = ButtonAt(panel, "Create room", {0, 0}, {0, 0}, {70, 60}, {460, 100});
    // The component sits on the page that holds the button, so the plain pointer lasts as long as
    // the page does.
    createButton->onClick.Add([create] { create->OnCreateRoomClicked(); });

    auto* alone = page->sceneObject().AddComponent<SinglePlayerManager>();
    alone->MenuPanel = &page->sceneObject();
    alone->useTransport = AloneTransport;
    Button* aloneButton = ButtonAt(panel, "Play alone", {1, 0}, {1, 0}, {-70, 60}, {460, 100});
    aloneButton->onClick.Add([alone] { alone->OnSinglePlayerClicked(); });
}

// One row of the LAN list: room name, mode and address, and a Join button.
SceneObject* RoomBar(Transform& parent) {
    Button* bar = CreateButton(RectOf(parent), "", {1000, 110});
    // Removes what CreateButton put inside the bar, because the row brings its own labels. This
    // has to come before the labels are created, or they would be destroyed too.
    for (Transform* c : bar->transform().children()) Object::Destroy(&c->sceneObject());
    bar->sceneObject().SetName("RoomBar");
    RectTransform* rt = RectOf(bar);
    auto* info = bar->sceneObject().AddComponent<ServerInfoBar>();
    info->RoomName = Label(rt, "", Theme::FontSize, {0, 0.5f}, {0, 0.5f}, {30, 18}, {640, 60});
    Text* mode = Label(rt, "", Theme::FontSize - 10, {0, 0.5f}, {0, 0.5f}, {30, -28}, {300, 44});
    mode->color = Theme::MutedText();
    info->ModeName = mode;
    // Shares the lower line with the mode: the mode ends at 30 + 300 = 330, the address runs from
    // 340 to 700, and the Join text starts at 1000 - 40 - 200 = 760.
    Text* address = Label(rt, "", Theme::FontSize - 10, {0, 0.5f}, {0, 0.5f}, {340, -28}, {360, 44});
    address->color = Theme::MutedText();
    info->Address = address;
    // Only a text, not a button of its own: a click anywhere on the bar joins.
    Label(rt, "Join", Theme::FontSize, {1, 0.5f}, {1, 0.5f}, {-40, 0}, {200, 70}, TextAnchor::MiddleRight)->color =
        Theme::Accent();
    bar->onClick.Add([info] { info->OnJoinPressed(); });
    // The row is returned hidden and with empty labels; whoever calls this fills them through
    // ServerInfoBar and then shows the row.
    bar->sceneObject().SetActive(false);
    return &bar->sceneObject();
}

// Offers two ways into a room, a typed address on the left and the list of rooms found on the LAN
// on the right. JoinPrivateRoom and SearchLANRoom each handle one of them.
void JoinPage(PageGroup* group, const RoomTransports& transports) {
    Page* page = TitledPage(group, "Join", "Join a room");
    RectTransform* rt = RectOf(page);

    RectTransform* byAddress = RectOf(CreatePanel(rt, "ByAddress"));
    Place(byAddress, {120, -200}, {620, 520});
    Label(byAddress, "Host's address", Theme::FontSize - 6, {0, 1}, {0, 1}, {40, -40}, {540, 60})->color =
        Theme::MutedText();
    InputField* address = CreateInputField(byAddress, "192.168.1.20", {540, 96});
    RectOf(address)->Place({0, 1}, {0, 1}, {0, 1}, {40, -110}, {540, 96});
    address->sceneObject().SetName("Address");
    address->characterLimit = 64;
    Button* join = ButtonAt(byAddress, "Join by address", {0, 0}, {0, 0}, {40, 50}, {540, 100});

    Label(rt, "Rooms on the LAN", Theme::FontSize - 6, {0, 1}, {0, 1}, {800, -200}, {1000, 60})->color =
        Theme::MutedText();
    ScrollRect* scroll = CreateScrollView(rt, {1040, 760});
    Place(RectOf(scroll), {800, -270}, {1040, 760});
    scroll->sceneObject().SetName("RoomList");
    auto* column = scroll->content->sceneObject().AddComponent<VerticalLayoutGroup>();
    column->spacing = 14;
    column->paddingLeft = 20;
    column->paddingTop = 10;
    // Lets the content grow with its rows, so that a list taller than the 760 high view can be
    // scrolled.
    column->fitContentHeight = true;

    // One cover serves both components, so a connection started from either side blocks the whole
    // page, including the other side.
    SceneObject* blocker = InputBlocker(rt);
    auto* byText = page->sceneObject().AddComponent<JoinPrivateRoom>();
    byText->ipAddress = address;
    byText->InputBlocker = blocker;
    byText->useTransport = LanTransport(transports);
    join->onClick.Add([byText] { byText->OnJoinPrivateClicked(); });
    auto* lan = page->sceneObject().AddComponent<SearchLANRoom>();
    lan->ServerInfoBarInstancesRoot = &scroll->content->sceneObject();
    // Passes the function itself; the search calls it with a parent for each row it needs.
    lan->roomBarTemplate = RoomBar;
    lan->InputBlocker = blocker;
    lan->useTransport = LanTransport(transports);
}

// A caption above a selector; the group is what the lobby dims on clients.
struct SelectorRow {
    SceneObject* group;
    HorizontalSelector* selector;
};

// Builds a group of 640 by 150 with the selector 54 below its top. The caption is 50 high and ends
// 4 above the selector, so it starts at 54 - 4 - 50 = 0, exactly at the top of the group. The item
// list may be empty, as for mode and map, whose items are not known here.
SelectorRow Row(RectTransform* parent, const std::string& name, const std::string& caption, Vector2 position,
                const std::vector<std::string>& items) {
    RectTransform* group = CreateUiObject(name, parent);
    Place(group, position, {640, 150});
    HorizontalSelector* selector = CreateHorizontalSelector(group, {640, Theme::ControlHeight});
    RectOf(selector)->Place({0, 1}, {0, 1}, {0, 1}, {0, -54}, {640, Theme::ControlHeight});
    selector->sceneObject().SetName(name + "Selector");
    // The caption belongs to the selector, so hiding the selector hides it too.
    Label(RectOf(selector), caption, Theme::FontSize - 8, {0, 1}, {0, 0}, {0, 4}, {640, 50})->color = Theme::MutedText();
    for (const std::string& item : items) selector->CreateNewItem(item);
    // Called once all items are in, so that the selector shows the finished list.
    selector->UpdateUI();
    return {&group->sceneObject(), selector};
}

SceneObject* PlayerBanner(Transform& parent) {
    Image* banner = CreatePanel(RectOf(parent), "PlayerBanner", Theme::Control());
    RectOf(banner)->Place({0, 1}, {0, 1}, {0, 1}, {0, 0}, {560, 96});
    auto* component = banner->sceneObject().AddComponent<MenuPlayerBanner>();
    Image* mark = CreateImage(RectOf(banner), "Mark", {10, 64}, Theme::Accent());
    RectOf(mark)->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {20, 0}, {10, 64});
    component->NameUI = Label(RectOf(banner), "", Theme::FontSize, {0, 0.5f}, {0, 0.5f}, {50, 0}, {490, 80});
    return &banner->sceneObject();
}

}  // namespace

// Has to run before a menu player is spawned, because the manager and the lobby refer to the
// template by name only. Unlike the templates for the maps, it has no NetworkTransform: a menu
// player has no position to send.
void RegisterMenuPlayerTemplate() {
    Templates::Register(kMenuPlayerTemplate, [] {
        auto* o = SceneObject::Create(kMenuPlayerTemplate);
        o->SetTag("Player");
        o->AddComponent<Netcode::NetworkIdentity>();
        o->AddComponent<MenuPlayer>();
        return o;
    });
}

void BuildRoomPages(PageGroup* group, const RoomTransports& transports) {
    HostPage(group, transports);
    JoinPage(group, transports);
}

void BuildLobby() {
    Canvas* canvas = CreateCanvas("MultiplayerLobby", 10);
    canvas->navigation = true;
    SceneObject& object = canvas->sceneObject();
    // The lobby is part of the scene and not spawned from a template, so it is given a fixed scene
    // id.
    object.AddComponent<Netcode::NetworkIdentity>()->sceneId = kLobbySceneId;
    auto* lobby = object.AddComponent<MultiplayerLobby>();
    lobby->menuPlayerTemplate = kMenuPlayerTemplate;
    RectTransform* root = RectOf(canvas);
    CreatePanel(root, "Backdrop", {0.06f, 0.07f, 0.09f, 1})->cornerRadius = 0;

    Button* leave = ButtonAt(root, "Leave", {0, 1}, {0, 1}, {120, -60}, {220, 88});
    leave->onClick.Add([lobby] { lobby->LeaveLobby(); });
    Label(root, "Lobby", Theme::TitleSize + 16, {0, 1}, {0, 1}, {380, -56}, {400, 96});
    Text* address = Label(root, "", Theme::FontSize, {0, 1}, {0, 1}, {700, -64}, {700, 80});
    address->sceneObject().SetName("HostAddress");
    address->color = Theme::MutedText();
    lobby->Title_IPAdress = address;

    RectTransform* players = RectOf(CreatePanel(root, "Players"));
    Place(players, {120, -200}, {620, 820});
    Label(players, "Players", Theme::FontSize - 6, {0, 1}, {0, 1}, {30, -20}, {560, 60})->color = Theme::MutedText();
    RectTransform* banners = CreateUiObject("Banners", players);
    Place(banners, {30, -90}, {560, 700});
    auto* column = banners->sceneObject().AddComponent<VerticalLayoutGroup>();
    column->spacing = 12;
    lobby->PlayerBannersRoot = &banners->sceneObject();
    lobby->playerBannerTemplate = PlayerBanner;

    RectTransform* match = RectOf(CreatePanel(root, "Match"));
    Place(match, {800, -200}, {1040, 820});
    // Mode and map start without items; the lobby receives the selectors and can fill them. The
    // sections stack downwards in the panel: mode from 30 to 180, map from 190 to 340, the
    // settings from 350 to 670, where the Start button begins.
    SelectorRow mode = Row(match, "Mode", "Mode", {40, -30}, {});
    SelectorRow map = Row(match, "Map", "Map", {40, -190}, {});
    lobby->modeSelector = mode.selector;
    lobby->mapSelector = map.selector;
    Image* picture = CreateImage(match, "MapImage", {320, 180});
    Place(RectOf(picture), {700, -60}, {320, 180});
    picture->raycastTarget = false;
    lobby->mapImage = picture;

    RectTransform* deathMatch = CreateUiObject("DeathMatchSettings", match);
    Place(deathMatch, {40, -350}, {960, 320});
    // The selector works with positions, not bot counts: from 6 on the list skips numbers, so
    // position 7 means 8 bots and position 9 means 15. A change to this list must be matched
    // wherever positions are turned into counts.
    SelectorRow bots = Row(deathMatch, "Bots", "Bots", {0, 0}, {"0", "1", "2", "3", "4", "5", "6", "8", "10", "15"});
    SelectorRow difficulty =
        Row(bots.group->GetComponent<RectTransform>(), "BotDifficulty", "Bot difficulty", {0, -150},
            {"Noob", "Easy", "Normal", "Hard", "Super Hard"});
    SelectorRow time = Row(deathMatch, "MatchTime", "Match time (minutes)", {660, 0}, {"1", "3", "5", "10", "15", "20"});
    // Row always makes groups 640 wide, which from 660 would reach 1300 in a parent of 960. Both
    // the group and its selector are therefore narrowed to 300, ending at 660 + 300 = 960.
    time.group->GetComponent<RectTransform>()->Place({0, 1}, {0, 1}, {0, 1}, {660, 0}, {300, 150});
    RectOf(time.selector)->Place({0, 1}, {0, 1}, {0, 1}, {0, -54}, {300, Theme::ControlHeight});
    lobby->BOTSelectorRoot = bots.group;
    lobby->BOTSelector = bots.selector;
    lobby->BOTDifficultSelector = difficulty.selector;
    lobby->MatchTimeSelectorRoot = time.group;
    lobby->MatchTimeSelector = time.selector;
    lobby->DeathMatchSettings = &deathMatch->sceneObject();

    RectTransform* zombies = CreateUiObject("ZombieSurvivalSettings", match);
    // Takes the same rectangle as the deathmatch settings, so only one of the two groups should be
    // active at a time. This one starts hidden.
    Place(zombies, {40, -350}, {960, 320});
    SelectorRow zombieDifficulty = Row(zombies, "ZombieDifficulty", "Difficulty", {0, 0}, {"Easy", "Normal", "Hard", "Extreme"});
    lobby->ZombieSurvivalDifficultySelector = zombieDifficulty.selector;
    lobby->ZombieSurvivalSettings = &zombies->sceneObject();
    zombies->sceneObject().SetActive(false);

    Button* start = ButtonAt(match, "Start", {1, 0}, {1, 0}, {-40, 40}, {360, 110});
    start->onClick.Add([lobby] { lobby->ServerChangeScene(); });
    lobby->StartButton = start;

    // The handlers are connected last, when every selector is filled and assigned to the lobby, so
    // building the rows cannot call into a lobby that is only half set up. They drop the position
    // they are passed, since the lobby holds the selectors itself.
    mode.selector->onValueChanged.Add([lobby](int) { lobby->OnModeSelected(); });
    map.selector->onValueChanged.Add([lobby](int) { lobby->OnMapSelected(); });
    bots.selector->onValueChanged.Add([lobby](int) { lobby->OnBOTCountIDSelected(); });
    difficulty.selector->onValueChanged.Add([lobby](int) { lobby->OnBOTDifficultySelected(); });
    time.selector->onValueChanged.Add([lobby](int) { lobby->OnMatchTimeIDSelected(); });
    zombieDifficulty.selector->onValueChanged.Add([lobby](int) { lobby->OnZombieSurvivalDifficultyIDSelected(); });
}

}  // namespace Korvane::Content
