/*
 * Builds the zombie town scene and its heads-up screen when the scene system calls the registered
 * builder. The builder registers the templates, loads the map geometry, then puts the networked
 * mode object together from components that find each other through pointers set here. Map markers
 * become plain scene objects whose transforms are handed to the spawner and the mode. The screen
 * is built last, because it writes its widgets into fields of the finished mode object.
 */
#include "game/content/ZombieTownMap.h"

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/content/DeathMatchMap.h"
#include "game/content/NetworkScenes.h"
#include "game/content/SceneNavMesh.h"
#include "game/content/ZombieTemplates.h"
#include "game/hud/ImageAlpha.h"
#include "game/modes/RegionalZombieSpawner.h"
#include "game/modes/ZombieDifficultySettings.h"
#include "game/modes/ZombieSurvival.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/util/MapAsset.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"

namespace Korvane::Content {

using namespace Engine;
using namespace Engine::Ui;

namespace {

constexpr std::uint64_t kModeSceneId = 1;
constexpr float kSpawnerReach = 60;  // metres: the whole town counts as near the spawner

// Keys are time in seconds, then value: the text fades in by 0.25, holds until 2.2 and is gone at
// 2.8. Its scale overshoots from 0.6 to 1.15 at 0.25 and settles at 1 by 0.45, so the pop is over
// long before the fade-out starts.
std::shared_ptr<AnimationClip> MiddleTextPopup() {
    auto clip = std::make_shared<AnimationClip>("MiddleTextPopup");
    clip->SetCurve("", AnimatedProperty::Alpha, AnimationCurve{{{0, 0}, {0.25f, 1}, {2.2f, 1}, {2.8f, 0}}});
    for (AnimatedProperty axis : {AnimatedProperty::ScaleX, AnimatedProperty::ScaleY})
        clip->SetCurve("", axis, AnimationCurve{{{0, 0.6f}, {0.25f, 1.15f}, {0.45f, 1}, {2.8f, 1}}});
    return clip;
}

// Creates the widgets and leaves pointers to those the mode drives in its public fields; a widget
// missing here leaves its field unset.
void BuildScreen(ZombieSurvival& mode) {
    Scene::BuildScope build(Peer::Current().scene());
    Canvas* canvas = CreateCanvas("ZombieSurvivalScreen", 20);
    auto* root = canvas->sceneObject().GetComponent<RectTransform>();

    Image* roundBack = CreateImage(root, "RoundBackground", {300, 130}, {0, 0, 0, 0.45f});
    roundBack->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -16}, {300, 130});
    roundBack->raycastTarget = false;
    mode.Round = MatchScreen::Label(root, "Round 1", 44, {0.5f, 1}, {0, -20}, {300, 56});
    mode.CountDown = MatchScreen::Label(root, "", 56, {0.5f, 1}, {0, -74}, {300, 64});
    mode.localScoreUI = MatchScreen::Label(root, "Score: 0", 40, {0, 1}, {40, -30}, {420, 60}, TextAnchor::MiddleLeft);

    Text* middle = MatchScreen::Label(root, "", 96, {0.5f, 0.5f}, {0, 180}, {1400, 140}, TextAnchor::MiddleCenter,
                                      Color{0.92f, 0.3f, 0.22f, 1});
    middle->wrap = false;
    middle->sceneObject().AddComponent<ImageAlpha>();
    auto* middleAnim = middle->sceneObject().AddComponent<Animation>();
    middleAnim->playAutomatically = false;
    middleAnim->AddClip(MiddleTextPopup());
    // The clip does not start by itself, so the text has to begin transparent. The alpha curve
    // also ends at 0, which leaves it hidden again after a run.
    middle->color.a = 0;
    mode.MiddleText = middle;
    mode.MiddleTextAnim = middleAnim;

    Image* board = CreatePanel(root, "ResultBoard");
    board->rectTransform().Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {1280, 820});
    RectTransform* boardRect = &board->rectTransform();
    MatchScreen::Label(boardRect, "Game Over", Theme::TitleSize, {0.5f, 1}, {-190, -24}, {600, 70});
    // The three result lines step down by 52, their own height (-110, -162, -214), so they stack
    // without overlap; the last ends at -266, just above the header at -270.
    mode.RoundResult = MatchScreen::Label(boardRect, "", 38, {0, 1}, {40, -110}, {800, 52}, TextAnchor::MiddleLeft);
    mode.ZombiesDeadResult = MatchScreen::Label(boardRect, "", 38, {0, 1}, {40, -162}, {800, 52}, TextAnchor::MiddleLeft);
    mode.TotalScoreResult = MatchScreen::Label(boardRect, "", 38, {0, 1}, {40, -214}, {800, 52}, TextAnchor::MiddleLeft,
                                               Theme::Accent());
    MatchScreen::BoardHeader(boardRect, {20, -270}, false);
    RectTransform* rows = MatchScreen::RowList(boardRect, {20, -334}, 7);
    mode.ScoreBoardPlayerBarRoot = &rows->sceneObject();
    mode.rowTemplate = kResultRowTemplate;
    Button* restart = CreateButton(boardRect, "Restart", {360, 96});
    restart->sceneObject().GetComponent<RectTransform>()->Place({1, 0}, {1, 0}, {1, 0}, {-20, 20}, {360, 96});
    // The button keeps a Ref rather than a raw pointer, and the click does nothing once the mode
    // is gone.
    restart->onClick.Add([m = Ref<ZombieSurvival>(&mode)] {
        if (m) m->Restart();
    });
    mode.RestartButton = &restart->sceneObject();
    mode.matchRewardsPanel = MatchScreen::BuildRewardsPanel(boardRect);
    // The board starts hidden; the mode receives its root object and so can switch the whole
    // result view at once.
    board->sceneObject().SetActive(false);
    mode.ResultBoardRoot = &board->sceneObject();
    MatchScreen::BuildAddScoreEffect(root);
}

void BuildZombieTown() {
    RegisterDeathMatchTemplates();
    RegisterZombieTemplates();
    const auto map = BuildMapFromAsset(kZombieTownScene);
    // Without the map there is no mode object, spawner or screen; only the template registrations
    // remain.
    if (!map) return;

    SceneObject* object = SceneObject::Create("ZombieSurvival");
    object->AddComponent<SceneNavMesh>()->cacheName = kZombieTownScene;
    object->AddComponent<Netcode::NetworkIdentity>()->sceneId = kModeSceneId;
    object->AddComponent<Tessary::ReqHandlersCenter>();
    // A failed load is only logged, and the rest of the scene is still built.
    if (!object->AddComponent<ZombieDifficultySettings>()->LoadDefault())
        Log::Error("ZombieTown: the difficulty tables are missing; the rounds cannot start");
    auto* spawner = object->AddComponent<RegionalZombieSpawner>();
    spawner->normalZombieTemplate = kZombieTemplate;
    spawner->PlayerDetectRadius = kSpawnerReach;
    spawner->PlayersInRangeOverlapseMask = Tessary::PlayerPhysicsLayers::MovementCapsuleMask;
    // A player's view is blocked by the town's solids, not by other characters.
    spawner->CanPlayerSeeLineCastMask = ~(Tessary::PlayerPhysicsLayers::MovementCapsuleMask | ZombieLayers::BodyMask);
    const auto& centre = map->Markers("spawner");
    // Only the first "spawner" marker counts; with none, the object stays where it was created.
    if (!centre.empty()) object->transform().SetPosition(centre.front().position);
    int index = 0;
    for (const MapPoint& at : map->Markers("zombie_spawn")) {
        SceneObject* location = SceneObject::Create("ZombieSpawn" + std::to_string(index++));
        location->transform().SetPosition(at.position);
        spawner->Locations.push_back(&location->transform());
    }
    auto* mode = object->AddComponent<ZombieSurvival>();
    mode->zombieSpawner = spawner;
    mode->playerTemplate = kNetPlayerTemplate;
    mode->bossTemplate = kZombieBossTemplate;
    // Each point keeps the map's facing as well as its position, and serves both as a network
    // start position and as an entry in the mode's respawn list.
    for (std::size_t i = 0; i < map->spawnPoints.size(); ++i) {
        SceneObject* point = SceneObject::Create("RespawnPoint" + std::to_string(i));
        point->transform().SetPosition(map->spawnPoints[i].position);
        point->transform().SetRotation(map->spawnPoints[i].rotation());
        point->AddComponent<Netcode::NetworkStartPosition>();
        mode->RespawnPoints.push_back(&point->transform());
    }
    BuildScreen(*mode);
}

}  // namespace

// Stores the builder under the scene's name for the current peer; nothing is built at this call.
void RegisterZombieTownMap() { Peer::Current().Scenes().Register(kZombieTownScene, BuildZombieTown); }

}  // namespace Korvane::Content
