#pragma once
// The pre-match room of the menu scene, a networked scene object: one banner per player, the host's
// address (host only) and the match settings, which only the host changes and every peer follows as
// synchronised values. Start writes them into the chosen mode's statics and changes every peer's scene.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane {

class MultiplayerLobby : public Netcode::NetworkBehaviour {
public:
    static MultiplayerLobby* Singleton();

    std::string menuPlayerTemplate;  // carries MenuPlayer
    Engine::Ref<Engine::Ui::Text> Title_IPAdress;
    // Makes one banner (carrying MenuPlayerBanner) under the given parent.
    std::function<Engine::SceneObject*(Engine::Transform& parent)> playerBannerTemplate;
    Engine::Ref<Engine::SceneObject> PlayerBannersRoot;
    Engine::Ref<Engine::Ui::HorizontalSelector> modeSelector, mapSelector, BOTSelector, BOTDifficultSelector,
        MatchTimeSelector, ZombieSurvivalDifficultySelector;
    // Groups whose interactivity and opacity follow whether this peer hosts.
    Engine::Ref<Engine::SceneObject> BOTSelectorRoot, MatchTimeSelectorRoot;
    Engine::Ref<Engine::SceneObject> DeathMatchSettings, ZombieSurvivalSettings;
    Engine::Ref<Engine::Ui::Image> mapImage;
    Engine::Ref<Engine::Ui::Button> StartButton;

    Netcode::SyncVar<int32_t> ModeID{this, 0, &MultiplayerLobby::OnModeIDUpdated};
    Netcode::SyncVar<int32_t> MapID{this, 0, &MultiplayerLobby::OnMapIDUpdated};
    Netcode::SyncVar<int32_t> BOTCountID{this, 0, &MultiplayerLobby::OnBOTCountIDUpdated};
    int BOTCount = 0;
    Netcode::SyncVar<int32_t> BOTDifficulty{this, 0, &MultiplayerLobby::OnBOTDifficultyUpdated};
    Netcode::SyncVar<int32_t> MatchTimeID{this, 0, &MultiplayerLobby::OnMatchTimeIDUpdated};
    Netcode::SyncVar<int32_t> ZombieSurvivalDifficultyID{this, 0, &MultiplayerLobby::OnZombieSurvivalDifficultyIDUpdated};

    static constexpr float FirstSettingsPushDelay = 0.05f;  // seconds after the lobby starts on the server

    void Awake() override;
    void OnDestroy() override;
    void OnStartServer() override;
    void OnStartClient() override;

    // Selector handlers: server only, each copies its selector's index into its value.
    void OnModeSelected();
    void OnMapSelected();
    void OnBOTCountIDSelected();
    void OnBOTDifficultySelected();
    void OnMatchTimeIDSelected();
    void OnZombieSurvivalDifficultyIDSelected();
    // The Start button (host).
    void ServerChangeScene();
    void LeaveLobby();
    void ServerUpdateMatchSetting();
    Engine::SceneObject* InstantiatePlayerBanner();

    void OnModeIDUpdated(const int32_t& oldValue, const int32_t& newValue);
    void OnMapIDUpdated(const int32_t& oldValue, const int32_t& newValue);
    void OnBOTCountIDUpdated(const int32_t& oldValue, const int32_t& newValue);
    void OnBOTDifficultyUpdated(const int32_t& oldValue, const int32_t& newValue);
    void OnMatchTimeIDUpdated(const int32_t& oldValue, const int32_t& newValue);
    void OnZombieSurvivalDifficultyIDUpdated(const int32_t& oldValue, const int32_t& newValue);

private:
    void FillMapSelector();
    void ShowMapImage(int mode, int map);
    void RefreshStartButton();
};

}  // namespace Korvane
