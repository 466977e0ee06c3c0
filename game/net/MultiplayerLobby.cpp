/*
 * Runs the room screen, where the host picks mode, map, bots, match time and difficulty and the
 * other peers watch. A selector callback stores the chosen index in a synchronised value on the
 * server, and the matching Updated hook shows it in the selector, map picture and start button.
 * Starting a match turns the selections into real settings, remembers the indices and asks the
 * network manager to change the scene. Most selector values travel as indices; bot count and match
 * time are read from the item titles.
 */
#include "game/net/MultiplayerLobby.h"

#include <array>
#include <charconv>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Routine.h"
#include "engine/ui/Canvas.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/IPManager.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MatchSettingsStatics.h"
#include "game/net/ModeMapManager.h"
#include "game/util/HorizontolSelectorCustomExtensions.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Log;
using Engine::Ui::HorizontalSelector;
using Utilities::HorizontolSelectorCustomExtensions;

namespace {

// Kept per peer outside the component, so the remembered settings survive the lobby object being
// destroyed when a match scene loads.
struct LobbyState {
    MultiplayerLobby* singleton = nullptr;
    // The settings of the last match this host started: the lobby it comes back to shows them again.
    std::optional<std::array<int32_t, 6>> lastSettings;
};

Netcode::NetworkMode ModeOf(const Engine::Component& c) { return Netcode::NetworkSystem::Of(c.sceneObject().peer()).mode(); }

// An unassigned selector is skipped, so the hooks can call this without testing first.
void Select(HorizontalSelector* selector, int index) {
    if (selector == nullptr) return;
    selector->index = index;
    selector->UpdateUI();
}

int IndexOf(const HorizontalSelector* selector) { return selector ? selector->index : 0; }

// A selector item's title read as a whole number; 0 (and an error line) when it is not one.
int SelectedNumber(const HorizontalSelector* selector) {
    if (selector == nullptr) return 0;
    const std::string title = HorizontolSelectorCustomExtensions::SelectedValue(*selector);
    int value = 0;
    auto [end, ec] = std::from_chars(title.data(), title.data() + title.size(), value);
    // The whole title has to be a number: "12" gives 12, while "12 min" stops at the space and
    // gives 0, as do an empty title and one too large for an int.
    if (ec != std::errc() || end != title.data() + title.size()) {
        Log::Error("MultiplayerLobby: selector item \"" + title + "\" is not a whole number");
        return 0;
    }
    return value;
}

void SetInteractive(Engine::SceneObject* group, bool interactive) {
    if (group == nullptr) return;
    auto* canvasGroup = group->GetComponent<Engine::Ui::CanvasGroup>();
    // The group is added on demand, so scene objects need not carry one. It covers everything
    // below the object, which is why one call can lock a whole settings panel.
    if (canvasGroup == nullptr) canvasGroup = group->AddComponent<Engine::Ui::CanvasGroup>();
    canvasGroup->interactable = interactive;
    canvasGroup->alpha = interactive ? 1.f : 0.5f;
}

Engine::Routine PushSettingsLater(MultiplayerLobby* lobby) {
    // The push reads the selectors, which OnStartClient fills and sets, so it waits rather than
    // running straight from OnStartServer.
    co_await Engine::Wait::Seconds(MultiplayerLobby::FirstSettingsPushDelay);
    lobby->ServerUpdateMatchSetting();
}

}  // namespace

MultiplayerLobby* MultiplayerLobby::Singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<LobbyState>().singleton : nullptr;
}

void MultiplayerLobby::Awake() { sceneObject().peer().Statics<LobbyState>().singleton = this; }

void MultiplayerLobby::OnDestroy() {
    auto& state = sceneObject().peer().Statics<LobbyState>();
    if (state.singleton == this) state.singleton = nullptr;
}

void MultiplayerLobby::OnStartServer() {
    if (const auto& last = sceneObject().peer().Statics<LobbyState>().lastSettings) {
        // The slots follow the order in which ServerChangeScene stores them: mode, map, bot count,
        // bot difficulty, match time, zombie difficulty. Both places have to change together. With
        // nothing stored, the values stay as they are.
        ModeID = (*last)[0];
        MapID = (*last)[1];
        BOTCountID = (*last)[2];
        BOTDifficulty = (*last)[3];
        MatchTimeID = (*last)[4];
        ZombieSurvivalDifficultyID = (*last)[5];
    }
    GameScenePlayerSpawner::SetSpawnPlayerForThisScene(menuPlayerTemplate, {&transform()});
    StartRoutine(PushSettingsLater(this));
    // Without a local address the title shows "[]".
    if (Title_IPAdress) Title_IPAdress->SetText("[" + IPManager::GetLocalIPAddress().value_or("") + "]");
}

void MultiplayerLobby::OnStartClient() {
    // Other clients see the same controls, dimmed and locked, because only the host may change the
    // settings.
    const bool isHost = ModeOf(*this) == Netcode::NetworkMode::Host;
    for (HorizontalSelector* selector : {modeSelector.get(), mapSelector.get()})
        if (selector) SetInteractive(&selector->sceneObject(), isHost);
    SetInteractive(BOTSelectorRoot.get(), isHost);
    SetInteractive(MatchTimeSelectorRoot.get(), isHost);
    if (ZombieSurvivalDifficultySelector) SetInteractive(&ZombieSurvivalDifficultySelector->sceneObject(), isHost);
    // Just a first value: the mode and map hooks called below work it out again, this time
    // checking the map as well.
    if (StartButton) StartButton->interactable = isHost;

    if (modeSelector) {
        // Cleared first, so that starting again doesn't append the modes a second time.
        modeSelector->itemList.clear();
        if (auto* catalogue = ModeMapManager::Singleton())
            for (const auto& [mode, name] : catalogue->ModesName) modeSelector->CreateNewItem(name);
    }
    // A client may have applied the synchronised values before this runs: show them rather than index 0.
    OnModeIDUpdated(0, ModeID);
    // Has to follow the mode hook, which refills the map selector and selects entry 0. The other
    // way round, a synchronised map 2 would be shown as map 0.
    OnMapIDUpdated(0, MapID);
    OnBOTCountIDUpdated(0, BOTCountID);
    OnBOTDifficultyUpdated(0, BOTDifficulty);
    OnMatchTimeIDUpdated(0, MatchTimeID);
    OnZombieSurvivalDifficultyIDUpdated(0, ZombieSurvivalDifficultyID);
    if (Title_IPAdress) Title_IPAdress->sceneObject().SetActive(isHost);
}

void MultiplayerLobby::OnModeSelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnModeSelected")) return;
    ModeID = IndexOf(modeSelector.get());
    // The old index belongs to the previous mode's list and may lie outside the new one.
    MapID = 0;
}

void MultiplayerLobby::OnMapSelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnMapSelected")) return;
    MapID = IndexOf(mapSelector.get());
}

void MultiplayerLobby::OnBOTCountIDSelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnBOTCountIDSelected")) return;
    BOTCountID = IndexOf(BOTSelector.get());
}

void MultiplayerLobby::OnBOTDifficultySelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnBOTDifficultySelected")) return;
    BOTDifficulty = IndexOf(BOTDifficultSelector.get());
}

void MultiplayerLobby::OnMatchTimeIDSelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnMatchTimeIDSelected")) return;
    MatchTimeID = IndexOf(MatchTimeSelector.get());
}

void MultiplayerLobby::OnZombieSurvivalDifficultyIDSelected() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.OnZombieSurvivalDifficultyIDSelected")) return;
    ZombieSurvivalDifficultyID = IndexOf(ZombieSurvivalDifficultySelector.get());
}

void MultiplayerLobby::ServerUpdateMatchSetting() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.ServerUpdateMatchSetting")) return;
    // The settings are read from this peer's own selectors, so only a host, which has both the
    // server and the screen, writes them.
    if (ModeOf(*this) != Netcode::NetworkMode::Host) return;
    if (ModeID == static_cast<int>(Mode::DeathMatch)) {
        Log::Info("ServerUpdateMatchSetting, DeathMatch");
        // The count is the item's title, not its position: an item titled "5" at index 2 means
        // five bots. The difficulty below is the index itself, and a match time titled "10" is in
        // minutes and becomes 600 seconds.
        const int botCount = SelectedNumber(BOTSelector.get());
        // Choosing zero bots also switches the server's bot logic off for the match.
        KeshNetworkManager::ServerEnableBOTLogic() = botCount != 0;
        MatchSettingsStatics::WriteDeathMatch(botCount, IndexOf(BOTDifficultSelector.get()),
                                              SelectedNumber(MatchTimeSelector.get()) * 60);
    } else if (ModeID == static_cast<int>(Mode::ZombieSurvival)) {
        Log::Info("ServerUpdateMatchSetting, Zombie Survival");
        // The synchronised value is brought in line with the selector before it is used; index 2
        // is then logged as "Hard".
        ZombieSurvivalDifficultyID = IndexOf(ZombieSurvivalDifficultySelector.get());
        const std::string name = MatchSettingsStatics::WriteZombieSurvival(ZombieSurvivalDifficultyID);
        Log::Info(" ZombieSurvival.difficulty setted: " + name);
    }
}

void MultiplayerLobby::ServerChangeScene() {
    if (!Netcode::ServerActiveOrWarn("MultiplayerLobby.ServerChangeScene")) return;
    // Writes the settings once more, since the selectors may have changed after the delayed first
    // push.
    ServerUpdateMatchSetting();
    MapInfo map;
    if (auto* catalogue = ModeMapManager::Singleton()) map = catalogue->GetMapInfo(static_cast<Mode>(ModeID.value()), MapID);
    auto* manager = KeshNetworkManager::Singleton();
    // An empty scene name covers three cases at once: no catalogue, a map index outside the list,
    // and a map entry without a scene. Nothing has been remembered at this point.
    if (map.SceneName.empty() || manager == nullptr) {
        Log::Warning("MultiplayerLobby.ServerChangeScene: no map to start");
        return;
    }
    // Stored before the scene change, while this lobby and its values still exist.
    sceneObject().peer().Statics<LobbyState>().lastSettings =
        std::array<int32_t, 6>{ModeID, MapID, BOTCountID, BOTDifficulty, MatchTimeID, ZombieSurvivalDifficultyID};
    manager->ServerChangeScene(map.SceneName);
}

void MultiplayerLobby::LeaveLobby() {
    auto* manager = KeshNetworkManager::Singleton();
    if (manager == nullptr) return;
    // A server without a local client matches neither branch below, so nothing is stopped.
    const auto mode = manager->mode();
    if (mode == Netcode::NetworkMode::Host) {
        sceneObject().peer().Statics<LobbyState>().lastSettings.reset();  // the next room starts afresh
        manager->StopHost();
    }
    else if (mode == Netcode::NetworkMode::ClientOnly) manager->StopClient();
}

Engine::SceneObject* MultiplayerLobby::InstantiatePlayerBanner() {
    // Null tells the caller that no banner could be made; CreateBanner then leaves its reference
    // empty.
    if (!playerBannerTemplate || !PlayerBannersRoot) return nullptr;
    Engine::SceneObject* banner = playerBannerTemplate(PlayerBannersRoot->transform());
    if (banner) banner->transform().SetLocalScale({1, 1, 1});
    return banner;
}

void MultiplayerLobby::OnModeIDUpdated(const int32_t&, const int32_t& newValue) {
    Select(modeSelector.get(), newValue);
    // FillMapSelector and RefreshStartButton read ModeID rather than newValue, so this hook needs
    // the new mode to be stored before it is called.
    FillMapSelector();
    // Shows map 0, in step with the reset in OnModeSelected; if another map is synchronised, its
    // own hook replaces the picture.
    ShowMapImage(newValue, 0);
    // Exactly one of the two panels is shown for a known mode. Any other number leaves both as
    // they were.
    if (newValue == 0 || newValue == 1) {
        if (DeathMatchSettings) DeathMatchSettings->SetActive(newValue == 0);
        if (ZombieSurvivalSettings) ZombieSurvivalSettings->SetActive(newValue == 1);
    }
    RefreshStartButton();
}

void MultiplayerLobby::OnMapIDUpdated(const int32_t&, const int32_t& newValue) {
    Select(mapSelector.get(), newValue);
    ShowMapImage(ModeID, newValue);
    RefreshStartButton();
}

void MultiplayerLobby::OnBOTCountIDUpdated(const int32_t&, const int32_t& newValue) {
    Select(BOTSelector.get(), newValue);
    // Must follow Select, because the number is read from the item now selected. With zero bots
    // the difficulty selector is hidden, as it would have no effect.
    BOTCount = SelectedNumber(BOTSelector.get());
    if (BOTDifficultSelector) BOTDifficultSelector->sceneObject().SetActive(BOTCount != 0);
}

void MultiplayerLobby::OnBOTDifficultyUpdated(const int32_t&, const int32_t& newValue) {
    Select(BOTDifficultSelector.get(), newValue);
}

void MultiplayerLobby::OnMatchTimeIDUpdated(const int32_t&, const int32_t& newValue) {
    Select(MatchTimeSelector.get(), newValue);
}

void MultiplayerLobby::OnZombieSurvivalDifficultyIDUpdated(const int32_t&, const int32_t& newValue) {
    Select(ZombieSurvivalDifficultySelector.get(), newValue);
}

void MultiplayerLobby::FillMapSelector() {
    if (!mapSelector) return;
    mapSelector->itemList.clear();
    if (auto* catalogue = ModeMapManager::Singleton())
        for (const MapInfo& map : catalogue->GetMapList(static_cast<Mode>(ModeID.value()))) mapSelector->CreateNewItem(map.MapName);
    // The index left from the previous mode could point past the end of the new, shorter list.
    Select(mapSelector.get(), 0);
}

void MultiplayerLobby::ShowMapImage(int mode, int map) {
    auto* catalogue = ModeMapManager::Singleton();
    if (!mapImage || catalogue == nullptr) return;
    // An index outside the list yields an empty MapInfo and so an empty sprite, which clears the
    // old picture instead of leaving it up. The lookup also logs a line in that case.
    mapImage->sprite = UI::LoadingScreenManager::PictureNamed(catalogue->GetMapInfo(static_cast<Mode>(mode), map).MapImage);
}

// A mode without maps (or a map index a modified host sent) has nothing to start.
void MultiplayerLobby::RefreshStartButton() {
    if (!StartButton) return;
    auto* catalogue = ModeMapManager::Singleton();
    bool startable = false;
    if (catalogue) {
        const auto maps = catalogue->GetMapList(static_cast<Mode>(ModeID.value()));
        // The order of the tests matters: the index is proven in range before maps[MapID] is read.
        // With three maps, 2 passes and 3 or -1 fails.
        startable = MapID >= 0 && static_cast<size_t>(MapID.value()) < maps.size() && !maps[MapID].SceneName.empty();
    }
    // On a client the button stays disabled even when the map could be started.
    StartButton->interactable = startable && ModeOf(*this) == Netcode::NetworkMode::Host;
}

}  // namespace Korvane
