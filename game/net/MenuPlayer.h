#pragma once
// The light player object every connection owns in the lobby: its display name, uploaded by its owner,
// and its banner, made on every peer half a second after it appears.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane {

class MenuPlayerBanner : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> NameUI;
};

class MenuPlayer : public Netcode::NetworkBehaviour {
public:
    Engine::Ref<Engine::SceneObject> BannerObj;
    // Limited to the display-name rule on the server and again where it is shown.
    Netcode::SyncVar<std::string> PlayerName{this, std::string(), &MenuPlayer::OnNameUpdated};

    static constexpr float BannerDelay = 0.5f;  // seconds after the first frame

    void Start() override;
    void OnStartLocalPlayer() override;
    void OnDestroy() override;
    void CreateBanner();
    void OnNameUpdated(const std::string& oldName, const std::string& newName);

    // Reliable, owner only.
    void CmdSetName(std::string playerName);
    void UserCode_CmdSetName(std::string playerName);

private:
    void ShowName();
};

}  // namespace Korvane
