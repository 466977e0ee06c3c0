#include "game/content/GameContent.h"

#include <memory>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/NetworkScenes.h"
#include "game/content/PlayerTemplate.h"
#include "game/content/ZombieTemplates.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchHud.h"
#include "game/hud/CrosshairController.h"
#include "game/account/AnalyticsManager.h"
#include "game/hud/MatchHud.h"
#include "game/hud/PauseMenu.h"
#include "game/weapons/AirstrikeTemplates.h"
#include "game/weapons/GrenadeTemplates.h"
#include "game/weapons/ItemIcons.h"
#include "game/weapons/ShootingRange.h"

namespace Korvane::Content {

using Korvane::BuildMatchHud;
using Korvane::CrosshairController;
using Korvane::MatchHud;
using Tessary::PlayerTemplate;

namespace {

// What every map gets once it is built: the game controller with the touch HUD it binds on phones, and
// the match HUD unless the map brings its own. Light, sky and fog are the map's.
void DressMap() {
    Engine::Peer& peer = Engine::Peer::Current();
    Engine::SceneObject* controller = PlayerTemplate::BuildGameController();
    const Tessary::Control::TouchHud touchHud =
        Tessary::Control::BuildTouchHud(*controller->GetComponent<Tessary::Control::GameControllerManager>());
    Tessary::Control::ShowThirdItemIcon(touchHud, Tessary::ItemIcons::LoadoutThirdItemIcon());
    Engine::SceneObject::Create("SceneName")->AddComponent<Account::AnalyticsLogSceneName>();
    if (!peer.scene().FindObjectOfType<PauseMenu>()) BuildPauseMenu();
    if (peer.scene().FindObjectOfType<CrosshairController>()) return;
    MatchHud hud = BuildMatchHud();
    // The third item's icon is the saved loadout's (the default hand grenade), never a blank square.
    if (hud.thirdEquipment) hud.thirdEquipment->SetIcon(Tessary::ItemIcons::LoadoutThirdItemIcon());
}

}  // namespace

void RegisterGameContent() {
    Engine::Peer& peer = Engine::Peer::Current();
    // The range registers the gun templates, which the equipment holders need first.
    Tessary::ShootingRange::Register(kNetPlayerTemplate);
    RegisterAirstrikeTemplates();
    Tessary::RegisterGrenadeTemplates();
    RegisterZombieTemplates();
    Tessary::RegisterEquipmentHolderTemplates();
    // The maps' players are the full networked player.
    PlayerTemplate::Register();
    Engine::Templates::Register(kNetPlayerTemplate, &PlayerTemplate::Build);
    peer.Scenes().sceneLoaded.Add([](const std::string& name) {
        if (name != kMenuScene) DressMap();
    });
}

}  // namespace Korvane::Content
